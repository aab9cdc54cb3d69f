#include "ConverterApplication/TestSupport/MediaFolders.h"

#include "ProxyClips.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/ReadingSource.h"
#include "ZentSDK/API/ZentSDKAPI.h"
#include "ZentSDK/SDKCommon/SDKPath.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/DiscVolumeFolder.h"
#include "ZentSDK/XML/DiscMetaManager.h"
#include "ZentSDK/tools/ZentTool.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {

void copyFixture(char const* name, std::filesystem::path const& to)
{
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(fixturePath(name), to, std::filesystem::copy_options::overwrite_existing);
}

void writeText(std::filesystem::path const& to, char const* text)
{
    std::filesystem::create_directories(to.parent_path());
    std::ofstream(to, std::ios::binary) << text;
}

std::string lowerHex(UMID const& umid)
{
    std::string text;
    char digits[3];
    for (std::size_t i = 0; i < umid.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", umid[i]);
        text += digits;
    }
    return text;
}

} // namespace

HouseClip makeHouseClip(HouseClipSpec const& spec, std::string const& path)
{
    RewrapFormat const* const format = rewrapFormatNamed(spec.format);
    if (format == nullptr)
        throw std::invalid_argument("no rewrap format " + spec.format);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    RewrapResult made;
    std::exception_ptr failure;
    placeFile(path, [&](std::string const& part) {
        try {
            made = rewrapFile(*format, fixturePath(spec.essence), part,
                              RewrapOptions{-1, spec.frames, spec.startTimecode});
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    return {path, lowerHex(made.umid), made.units};
}

std::vector<std::string> makePlainFolder(HouseClipSpec const& spec, std::string const& folder)
{
    std::filesystem::path const root(folder);
    // Accepted: depth 0 and 1, either case of extension, names with blanks.
    makeHouseClip(spec, (root / "A clip.mxf").string());
    makeHouseClip(HouseMPEG2_422_1080, (root / "B.MXF").string());
    makeHouseClip(spec, (root / "Sub folder/C clip.mxf").string());
    // Refused: two levels down, ffmpeg's own MXF, an impostor, other kinds.
    makeHouseClip(spec, (root / "Sub folder/Deeper/D.mxf").string());
    copyFixture("dv25_625.mxf", root / "ffmpeg dv.mxf");
    copyFixture("d10_50_625.mxf", root / "Sub folder/ffmpeg d10.MXF");
    writeText(root / "notes.mxf", "Shot list: pier, harbour, gulls.\n");
    writeText(root / "readme.txt", "Card of 14 March.\n");
    writeText(root / "E.mov", "moov");
    return {"/A clip.mxf", "/B.MXF", "/Sub folder/C clip.mxf"};
}

// --- disc layouts -------------------------------------------------------------------

// Named, so that no neighbour of a unity batch meets these names.
namespace discLayout {

using ZENTCORE::GDXML::DiscMetaManager;
namespace PATH = ZENTCORE::PATH;

// The proxy rate of a clip's edit rate; none for a rate the disc has no
// proxy of.
ProxyRate const* proxyRateFor(MXFRational const& rate)
{
    for (ProxyRate const& proxy : ProxyRates)
        if (proxy.numerator == rate.numerator && proxy.denominator == rate.denominator)
            return &proxy;
    return nullptr;
}

// A proxy of ffmpeg's pictures and sound as long as the clip: its edit units
// over again, the last one counting only the frames still wanted (its
// pictures and sound as long as the others', as the index's constant size
// asks).
std::string proxyFileFor(DiscClip const& clip)
{
    ProxyRate const* rate = proxyRateFor(clip.editRate);
    if (rate == nullptr)
        throw std::runtime_error("no proxy rate for the clip " + clip.videoPath);
    ProxyClip const proxy = makeProxyClip(*rate);
    std::vector<ProxyPackage> whole;
    for (ProxyPackage const& package : proxy.packages)
        if (package.picture.size() == proxy.packages.front().picture.size())
            whole.push_back(package);
    std::vector<ProxyPackage> packages;
    for (unsigned frames = 0; frames < clip.duration;) {
        ProxyPackage package = whole[packages.size() % whole.size()];
        package.frames = std::min(package.frames, clip.duration - frames);
        frames += package.frames;
        packages.push_back(std::move(package));
    }
    return writeProxyClip(packages, {clip.editRate, rate->timecodeRate, proxy.decoderInfo});
}

// "smpte-25=hh:mm:ss:ff", "smpte-30=..." (counted without drops) of a frame
// number within a clip.
std::string listTimecode(MXFRational const& rate, unsigned frame)
{
    int const fps = rate.numerator == 25 ? 25 : 30;
    char text[40];
    std::snprintf(text, sizeof text, "smpte-%d=%02u:%02u:%02u:%02u", fps, frame / fps / 3600, frame / fps / 60 % 60,
                  frame / fps % 60, frame % fps);
    return text;
}

std::string umidText(UMID const& umid)
{
    std::string text;
    char octet[3];
    for (unsigned char const value : umid.bytes()) {
        std::snprintf(octet, sizeof octet, "%02X", value);
        text += octet;
    }
    return text;
}

std::string editListText(DiscLayoutEditList const& list, std::map<std::string, DiscClip const*> const& clips)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<smil xmlns=\"urn:schemas-professionalDisc:edl:editList\">\n<body>\n<par>\n";
    unsigned begin = 0;
    for (DiscLayoutReference const& reference : list.references) {
        DiscClip const& clip = *clips.at(reference.clip);
        text += "<ref src=\"urn:smpte:umid:" + umidText(clip.clipUmid) + "\" clipBegin=\"" +
                listTimecode(clip.editRate, reference.clipBegin) + "\" clipEnd=\"" +
                listTimecode(clip.editRate, reference.clipBegin + reference.frames) + "\" begin=\"" +
                listTimecode(clip.editRate, begin) + "\"/>\n";
        begin += reference.frames;
    }
    return text + "</par>\n</body>\n</smil>\n";
}

void writeTitles(std::string const& discMetaPath, DiscLayoutSpec const& spec)
{
    DiscMetaManager discMeta;
    {
        std::ifstream in(discMetaPath, std::ios::binary);
        discMeta.parse(in);
    }
    if (!spec.title.empty())
        discMeta.setMainTitle(util::widen(spec.title));
    if (!spec.description.empty())
        discMeta.setDescription(util::widen(spec.description));
    std::ostringstream text;
    discMeta.serialize(text, nullptr);
    std::ofstream(discMetaPath, std::ios::binary) << text.str();
}

// Copies the volume's file at `path` ("/Clip/C0001.MXF") to `to`.
void copyVolumeFile(std::int32_t volume, std::string const& path, std::filesystem::path const& to)
{
    std::int32_t const file = _ZENT_CreateFile(volume, util::widen(path).c_str(), _ZENT_ACCESS_READ, 0, nullptr, 0,
                                               0, nullptr);
    if (file == _ZENT_NO_HANDLE)
        throw std::runtime_error("cannot open " + path + " of the disc: " + zenttool::lastErrorMessage());
    std::filesystem::create_directories(to.parent_path());
    std::ofstream out(to, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        unsigned int read = 0;
        if (_ZENT_ReadFile(file, buffer.data(), static_cast<unsigned int>(buffer.size()), &read) != _ZENT_SUCCESS) {
            _ZENT_CloseHandle(file);
            throw std::runtime_error("cannot read " + path + " of the disc: " + zenttool::lastErrorMessage());
        }
        if (read == 0)
            break;
        out.write(buffer.data(), read);
    }
    _ZENT_CloseHandle(file);
    if (!out.flush())
        throw std::runtime_error("cannot write " + to.string());
}

// The names in the volume's folder `path` ("" the root); none when it is
// empty, nothing when it is no folder.
std::optional<std::vector<std::string>> volumeFolder(std::int32_t volume, std::string const& path)
{
    _ZENT_FIND_DATA record;
    std::string const pattern = path.empty() ? "*" : path.substr(1) + "/*";
    std::int32_t const find = _ZENT_FindFirstFile(volume, util::widen(pattern).c_str(), &record);
    if (find == _ZENT_NO_HANDLE) {
        // A file, or an empty folder (the volume opens no real folder as a
        // file).
        std::int32_t const file = _ZENT_CreateFile(volume, util::widen(path).c_str(), _ZENT_ACCESS_READ, 0,
                                                   nullptr, 0, 0, nullptr);
        if (file == _ZENT_NO_HANDLE)
            return std::vector<std::string>();
        _ZENT_CloseHandle(file);
        return std::nullopt;
    }
    std::vector<std::string> names;
    do
        names.push_back(util::narrow(std::wstring(record.name, std::char_traits<wchar_t>::length(record.name))));
    while (_ZENT_FindNextFile(find, &record) == _ZENT_SUCCESS);
    _ZENT_FindClose(find);
    return names;
}

// Every file under the volume's folder `path` ("" the root), depth first in
// the listing's order.
void copyVolumeFolder(std::int32_t volume, std::string const& path, std::filesystem::path const& to,
                      std::vector<std::string>& copied)
{
    for (std::string const& name : volumeFolder(volume, path).value_or(std::vector<std::string>())) {
        std::string const entry = path + "/" + name;
        if (volumeFolder(volume, entry)) {
            copyVolumeFolder(volume, entry, to, copied);
        } else {
            copyVolumeFile(volume, entry, to / entry.substr(1));
            copied.push_back(entry);
        }
    }
}

} // namespace discLayout

namespace discLayout {

// The disc itself, written into `medium`: its documents, proxies and lists.
DiscVolume makeDiscMedium(DiscLayoutSpec const& spec, std::string const& medium)
{
    std::string const fixtures = std::filesystem::path(fixturePath("disc")).parent_path().string();
    std::vector<std::wstring> ids;
    for (DiscLayoutClip const& clip : spec.clips)
        ids.push_back(util::widen(clip.id));
    std::vector<DiscEssenceClip> essence;
    for (std::size_t i = 0; i < spec.clips.size(); ++i)
        essence.push_back({spec.clips[i].fixture.c_str(), ids[i].c_str(), nullptr});
    DiscVolumeSpec disc = essenceDiscSpec(essence, fixtures);
    // A file in "General", as a drive writes its notes there: the folder a
    // file-access disc is probed for writing in.
    disc.general["DISCNOTE.TXT"] = spec.title + "\n";
    for (DiscLayoutEditList const& list : spec.editLists) {
        DiscVolumeEditlist edit;
        edit.id = util::widen(list.id);
        edit.fps.clear();
        edit.dur = 0;
        for (DiscLayoutReference const& reference : list.references) {
            edit.dur += reference.frames;
            for (std::size_t i = 0; i < spec.clips.size(); ++i)
                if (spec.clips[i].id == reference.clip &&
                    std::ranges::find(edit.fps, disc.clips[i].essence->fps) == edit.fps.end())
                    edit.fps.push_back(disc.clips[i].essence->fps);
        }
        disc.editlists.push_back(edit);
    }

    DiscVolume const made = makeDiscVolume(disc, medium);
    std::map<std::string, DiscClip const*> clips;
    for (std::size_t i = 0; i < made.essenceClips.size(); ++i) {
        DiscClip const& clip = made.essenceClips[i];
        clips[spec.clips[i].id] = &clip;
        std::string const bytes = proxyFileFor(clip);
        std::ofstream(util::narrow(PATH::DrelSubStreamPath(made.root, ids[i])), std::ios::binary) << bytes;
    }
    for (DiscLayoutEditList const& list : spec.editLists)
        std::ofstream(util::narrow(PATH::DrelEditlistPath(made.root, util::widen(list.id))), std::ios::binary)
            << editListText(list, clips);
    writeTitles(made.discMetaPath, spec);
    return made;
}

} // namespace discLayout

std::vector<std::string> makeDiscLayoutFolder(DiscLayoutSpec const& spec, std::string const& folder)
{
    using namespace discLayout;
    // The disc itself lies beside the copy only while it is mounted.
    std::filesystem::path copy = std::filesystem::absolute(folder).lexically_normal();
    if (copy.filename().empty())
        copy = copy.parent_path();
    std::filesystem::create_directories(copy);
    std::filesystem::path const medium = copy.string() + ".medium";
    std::filesystem::remove_all(medium);
    DiscVolume const made = makeDiscMedium(spec, medium.string());
    std::int32_t const volume = _ZENT_CreateVolume(util::widen(made.folder).c_str(), _ZENT_NAMING_ARBITRARY);
    if (volume == _ZENT_NO_HANDLE)
        throw std::runtime_error("cannot mount " + made.folder + ": " + zenttool::lastErrorMessage());
    std::vector<std::string> copied;
    try {
        copyVolumeFolder(volume, "", copy, copied);
    } catch (...) {
        _ZENT_CloseVolume(volume);
        std::filesystem::remove_all(medium);
        throw;
    }
    _ZENT_CloseVolume(volume);
    std::filesystem::remove_all(medium);
    return copied;
}

std::vector<std::string> makeDriveLayoutFolder(DiscLayoutSpec const& spec, std::string const& folder)
{
    std::filesystem::path made = std::filesystem::absolute(folder).lexically_normal();
    if (made.filename().empty())
        made = made.parent_path();
    discLayout::makeDiscMedium(spec, made.string());
    std::vector<std::string> files;
    for (std::filesystem::directory_entry const& entry : std::filesystem::recursive_directory_iterator(made))
        if (entry.is_regular_file())
            files.push_back("/" + entry.path().lexically_relative(made).string());
    std::sort(files.begin(), files.end());
    return files;
}
