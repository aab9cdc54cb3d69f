/*
 * Builds path strings for clips, edit lists and documents, and classifies names and identifiers.
 * The Drel functions build on one another from the disc folder down to a file, while the Lyrn
 * functions give the fixed paths of the virtual tree and check their delimiter first. The path
 * builders do not check the identifier or name they are given, and no state is kept. Only
 * DrelFileExists touches the disc.
 */
#include "ZentSDK/SDKCommon/SDKPath.h"

#include "ZentSDK/SDKCommon/ConfinedOpen.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/StringUtils.h"

#include <fcntl.h>
#include <unistd.h>

namespace ZENTCORE::PATH {

namespace {

void checkDelimiter(wchar_t delimiter_)
{
    // Both constants are "/", so any other character throws. The callers write "/" into their
    // paths themselves; the delimiter is checked but never inserted.
    assertionCheck(__FILE__, __LINE__, DEFAULT_PATH_DELIMITER == delimiter_ || SYSTEM_PATH_DELIMITER == delimiter_, SDKError::Internal,
                   "(DEFAULT_PATH_DELIMITER == delimiter_) || (SYSTEM_PATH_DELIMITER == delimiter_)");
}

// The disc folder joined with a name beside MIDUN: one "/" between them,
// and a leading one for an empty root.
std::wstring underRoot(std::wstring const& root, wchar_t const* name)
{
    // "/disc" and "/disc/" both lead to "/disc/MIDUN", and an empty root to "/MIDUN". The test for
    // empty comes first because back() on an empty string is undefined.
    std::wstring path = root;
    if (path.empty() || path.back() != L'/')
        path += L'/';
    return path + name;
}

// The folder of a material's files: its clip folder, or its edit list's.
std::wstring materialDirPath(std::wstring const& root, std::wstring const& id)
{
    // The first letter alone decides: "C0001" goes to CLPR and "E0002" to EDTR, but an alias such
    // as "Concert" would go to CLPR too, so this needs the disc's identifier and not a shown name.
    return isClipId(id) ? DrelClipDirPath(root, id) : DrelEditDirPath(root, id);
}

} // namespace

bool isCanonical(std::wstring const& id)
{
    // The length is tested first, so the indexing below stays inside the string. "C0001" and
    // "E9999" pass; "c0001" and "C0000" do not.
    if (id.size() != 5 || (id[0] != L'C' && id[0] != L'E'))
        return false;
    for (std::size_t i = 1; i < 5; ++i)
        if (id[i] < L'0' || id[i] > L'9')
            return false;
    return id.compare(1, 4, L"0000") != 0;
}

bool isClipId(std::wstring const& id)
{
    return !id.empty() && id[0] == L'C';
}

std::wstring LyrnClipPath(std::wstring const& name, wchar_t delimiter)
{
    checkDelimiter(delimiter);
    return L"/Clip/" + name + L".MXF";
}

std::wstring LyrnProxyPath(std::wstring const& name, wchar_t delimiter)
{
    checkDelimiter(delimiter);
    return L"/Sub/" + name + ProxySuffix;
}

std::wstring LyrnClipNRTMetaPath(std::wstring const& name, wchar_t delimiter)
{
    checkDelimiter(delimiter);
    return L"/Clip/" + name + L"M01.XML";
}

std::wstring LyrnEditlistRelatives(std::wstring const& name, wchar_t delimiter)
{
    checkDelimiter(delimiter);
    return L"/Edit/" + name;
}

std::wstring DrelMidunPath(std::wstring const& root)
{
    return underRoot(root, L"MIDUN");
}

std::wstring DrelClprPath(std::wstring const& root)
{
    return DrelMidunPath(root) + L"/CLPR";
}

std::wstring DrelEdtrPath(std::wstring const& root)
{
    return DrelMidunPath(root) + L"/EDTR";
}

std::wstring DrelIndexPath(std::wstring const& root)
{
    return DrelMidunPath(root) + L"/INDEX.XML";
}

std::wstring DrelAliasListPath(std::wstring const& root)
{
    return DrelMidunPath(root) + L"/ALIAS.XML";
}

std::wstring DrelDiscMetaPath(std::wstring const& root)
{
    return DrelMidunPath(root) + L"/DISCMETA.XML";
}

std::wstring DrelClipDirPath(std::wstring const& root, std::wstring const& clipId)
{
    return DrelClprPath(root) + L"/" + clipId;
}

std::wstring DrelEditDirPath(std::wstring const& root, std::wstring const& editId)
{
    return DrelEdtrPath(root) + L"/" + editId;
}

std::wstring DrelVideoPath(std::wstring const& root, std::wstring const& clipId)
{
    return DrelClipDirPath(root, clipId) + L"/" + clipId + L"V01.MXF";
}

std::wstring DrelAudioPath(std::wstring const& root, std::wstring const& clipId, unsigned int channel)
{
    // Channel 0 gives A01 and channel 9 gives A10. Only two digits are kept, so channel 99 gives
    // A00, and names repeat every hundred channels. The array ends in a null character because it
    // is appended as a C string.
    unsigned int const number = channel + 1;
    wchar_t const digits[] = {L'A', static_cast<wchar_t>(L'0' + number / 10 % 10),
                              static_cast<wchar_t>(L'0' + number % 10), L'\0'};
    return DrelClipDirPath(root, clipId) + L"/" + clipId + digits + L".MXF";
}

std::wstring DrelSubStreamPath(std::wstring const& root, std::wstring const& clipId)
{
    return DrelClipDirPath(root, clipId) + L"/" + clipId + ProxySuffix;
}

std::wstring DrelPictPtrPath(std::wstring const& root, std::wstring const& clipId)
{
    return DrelClipDirPath(root, clipId) + L"/" + clipId + L"I01.PPN";
}

std::wstring DrelNRTMetaPath(std::wstring const& root, std::wstring const& id)
{
    return materialDirPath(root, id) + L"/" + id + L"M01.XML";
}

std::wstring DrelRTMetaPath(std::wstring const& root, std::wstring const& id)
{
    return materialDirPath(root, id) + L"/" + id + L"R01.BIM";
}

bool DrelFileExists(std::wstring const& root, std::wstring const& path)
{
    if (path.empty())
        return false;
    // Opened and closed as a stream would open it, without the stream's
    // buffer: a mount asks this of every material's files. Without waiting:
    // a FIFO under a document's name would block the mount, and its reader
    // refuses it.
    int const fd = openInside(root, path, O_RDONLY | O_NONBLOCK);
    // Every failure to open counts as absent, and the reason is not passed on. A true result holds
    // only for this moment; a later open can still fail.
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool isEditlistId(std::wstring const& id)
{
    return !id.empty() && id[0] == L'E';
}

bool isArbitrary(std::wstring const& id)
{
    return !isCanonical(id);
}

bool isClipDirectory(std::wstring const& name)
{
    return name == L"Clip";
}

bool isEditDirectory(std::wstring const& name)
{
    return name == L"Edit";
}

bool isSubDirectory(std::wstring const& name)
{
    return name == L"Sub";
}

bool isGeneralDirectory(std::wstring const& name)
{
    return name == L"General";
}

namespace {

// The second argument must be in upper case, since only the name is folded; a lower-case letter in
// it would never match.
bool equalsFolded(std::wstring name, wchar_t const* upper)
{
    return util::toupper(name) == upper;
}

} // namespace

bool isAliasListFile(std::wstring const& name)
{
    return equalsFolded(name, L"ALIAS.XML");
}

bool isMediaProfileFile(std::wstring const& name)
{
    return equalsFolded(name, L"MEDIAPRO.XML");
}

bool isSMILExtension(std::wstring const& name)
{
    return equalsFolded(getExtension(name), L".SMI");
}

bool isXMLExtension(std::wstring const& name)
{
    return equalsFolded(getExtension(name), L".XML");
}

bool isMXFExtension(std::wstring const& name)
{
    return equalsFolded(getExtension(name), L".MXF");
}

std::wstring getExtension(std::wstring const& path)
{
    std::size_t const dot = path.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : path.substr(dot);
}

std::wstring removeExtension(std::wstring const& path)
{
    // Without a dot, rfind gives npos, which substr takes as "up to the end", so the whole string
    // comes back. Only the last suffix goes: "a.b.XML" becomes "a.b".
    return path.substr(0, path.rfind(L'.'));
}

std::wstring DrelGeneralPath(std::wstring const& root)
{
    return underRoot(root, L"General");
}

std::wstring DrelEditlistPath(std::wstring const& root, std::wstring const& editId)
{
    return DrelEditDirPath(root, editId) + L"/" + editId + L"E01.SMI";
}

std::wstring DrelFullPath(std::wstring const& root, std::wstring const& relative)
{
    // An empty root becomes "/" here, so back() below has a character to read, and the return for
    // an empty relative path protects front() in the same way. "/disc" and "MIDUN" give
    // "/disc/MIDUN"; "/disc/" and "/MIDUN" give "/disc//MIDUN".
    std::wstring path = root.empty() ? L"/" : root;
    if (relative.empty())
        return path;
    if (path.back() != L'/' && relative.front() != L'/')
        path += L'/';
    return path + relative;
}

std::wstring LyrnClipDirPath(wchar_t delimiter)
{
    checkDelimiter(delimiter);
    return L"/Clip";
}

std::wstring LyrnEditDirPath(wchar_t delimiter)
{
    checkDelimiter(delimiter);
    return L"/Edit";
}

std::wstring LyrnSubDirPath(wchar_t delimiter)
{
    checkDelimiter(delimiter);
    return L"/Sub";
}

std::wstring LyrnGeneralDirPath(wchar_t delimiter)
{
    checkDelimiter(delimiter);
    return L"/General";
}

std::wstring LyrnEditlistPath(std::wstring const& name, wchar_t delimiter)
{
    checkDelimiter(delimiter);
    // "E0001" gives "/Edit/E0001E01.SMI" and an alias "Holiday" gives "/Edit/Holiday.SMI".
    // DrelEditlistPath makes no such distinction and adds E01 to whatever identifier it gets.
    return L"/Edit/" + name + (isCanonical(name) ? L"E01" : L"") + L".SMI";
}

std::wstring LyrnEditlistNRTMetaPath(std::wstring const& name, wchar_t delimiter)
{
    checkDelimiter(delimiter);
    return L"/Edit/" + name + L"M01.XML";
}

} // namespace ZENTCORE::PATH
