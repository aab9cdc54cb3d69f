/*
 * Builds folders of test media on disk in three shapes: a plain folder of MXF clips mixed with
 * decoys, a disc volume, and a set of memory cards. Both disc makers start from the same written
 * medium; one answers the files of that medium as they lie, the other mounts it through the disc
 * library and copies out what the volume shows. The card maker runs in passes, because documents
 * written late refer to ids and lengths settled earlier: media ids, then clips, then take UMIDs,
 * then one media profile a card. Failures surface as exceptions, and the callers get back what a
 * source under test should find.
 */
#include "ConverterApplication/TestSupport/MediaFolders.h"

#include "ProxyClips.h"
#include "WexoFile/TestSupport/CardClip.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/ReadingSource.h"
#include "ZentSDK/API/ZentSDKAPI.h"
#include "ZentSDK/SDKCommon/SDKPath.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/DiscVolumeFolder.h"
#include "ZentSDK/XML/DiscMetaManager.h"
#include "ZentSDK/XML/MediaProfileManager.h"
#include "ZentSDK/XML/NonRealTimeMetaManager.h"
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

// Creates the parent folders first, since copy_file makes none, and overwrites, so that a second
// run into the same folder succeeds.
void copyFixture(char const* name, std::filesystem::path const& to)
{
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(fixturePath(name), to, std::filesystem::copy_options::overwrite_existing);
}

// The binary mode keeps "\n" as one byte on every platform.
void writeText(std::filesystem::path const& to, char const* text)
{
    std::filesystem::create_directories(to.parent_path());
    std::ofstream(to, std::ios::binary) << text;
}

// Two digits a byte with the leading zero kept: 0x0A gives "0a". Three chars hold the two digits
// and the terminator. Disc and card documents use the upper-case umidText instead.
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

// Looks the format up before touching the disk, so an unknown format name raises
// std::invalid_argument and creates no folder.
HouseClip makeHouseClip(HouseClipSpec const& spec, std::string const& path)
{
    RewrapFormat const* const format = rewrapFormatNamed(spec.format);
    if (format == nullptr)
        throw std::invalid_argument("no rewrap format " + spec.format);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    RewrapResult made;
    std::exception_ptr failure;
    // The callback must not let an exception pass through placeFile: it keeps the exception,
    // answers false for a failed part, and the exception is raised again once placeFile has
    // returned.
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
    // Tested before `made` is read, because `made` keeps its default values when the rewrap
    // raised.
    if (failure)
        std::rethrow_exception(failure);
    return {path, lowerHex(made.umid), made.units};
}

// Mixes clips a folder source must list with files it must pass over. Extension alone does not
// tell them apart: notes.mxf holds plain text, and the ffmpeg clips are real MXF files.
std::vector<std::string> makePlainFolder(HouseClipSpec const& spec, std::string const& folder)
{
    std::filesystem::path const root(folder);
    // Accepted: depth 0 and 1, either case of extension, names with blanks.
    makeHouseClip(spec, (root / "A clip.mxf").string());
    // Made from the MPEG HD essence whatever `spec` says, so the folder holds two kinds of clip
    // unless `spec` is MPEG HD itself.
    makeHouseClip(HouseMPEG2_422_1080, (root / "B.MXF").string());
    makeHouseClip(spec, (root / "Sub folder/C clip.mxf").string());
    // Refused: two levels down, ffmpeg's own MXF, an impostor, other kinds.
    makeHouseClip(spec, (root / "Sub folder/Deeper/D.mxf").string());
    // Copied byte for byte instead of going through makeHouseClip, which would rewrap the essence
    // and turn the file into an accepted clip.
    copyFixture("dv25_625.mxf", root / "ffmpeg dv.mxf");
    copyFixture("d10_50_625.mxf", root / "Sub folder/ffmpeg d10.MXF");
    writeText(root / "notes.mxf", "Shot list: pier, harbour, gulls.\n");
    writeText(root / "readme.txt", "Card of 14 March.\n");
    writeText(root / "E.mov", "moov");
    // Written out by hand, not gathered from the calls above: a clip added or renamed there has to
    // be changed here too, at its place in name order.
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
    // Numerator and denominator are compared as they stand, without reducing the fraction: 50/2
    // would not match an entry of 25/1.
    for (ProxyRate const& proxy : ProxyRates)
        if (proxy.numerator == rate.numerator && proxy.denominator == rate.denominator)
            return &proxy;
    return nullptr;
}

// An essence mark named in UTF-8 (the key that says so, then a short BER
// length and the name).
DiscKlvPacket namedMark(unsigned frameCount, std::wstring const& status, std::string const& name)
{
    DiscKlvPacket packet;
    packet.frameCount = frameCount;
    packet.status = status;
    packet.key = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x03, 0x01, 0x02, 0x0A, 0x02, 0x00, 0x00, 0x00};
    // The short BER form is a single byte and reaches 127, so the name must be no longer than
    // that. "Shot Mark" gives the byte 9 and then nine characters, ten bytes in all.
    packet.lengthValue.push_back(static_cast<unsigned char>(name.size()));
    packet.lengthValue.insert(packet.lengthValue.end(), name.begin(), name.end());
    return packet;
}

// A proxy of ffmpeg's pictures and sound as long as the clip: its edit units
// over again, the last one counting only the frames still wanted (its
// pictures and sound as long as the others', as the index's constant size
// asks).
std::string proxyFileFor(DiscClip const& clip)
{
    // A clip whose rate has no proxy rate ends the whole build with an exception; no disc is made
    // with a proxy left out.
    ProxyRate const* rate = proxyRateFor(clip.editRate);
    if (rate == nullptr)
        throw std::runtime_error("no proxy rate for the clip " + clip.videoPath);
    ProxyClip const proxy = makeProxyClip(*rate);
    // Keeps the packages whose picture data is as long as the first one's. The first always
    // matches itself, so `whole` has an entry whenever the proxy has one, which the modulo below
    // depends on.
    std::vector<ProxyPackage> whole;
    for (ProxyPackage const& package : proxy.packages)
        if (package.picture.size() == proxy.packages.front().picture.size())
            whole.push_back(package);
    std::vector<ProxyPackage> packages;
    // Goes round `whole` until the clip's length is reached. If a package held 12 frames, a clip
    // of 30 would get packages of 12, 12 and 6: the last keeps its full data and only its count is
    // cut.
    for (unsigned frames = 0; frames < clip.duration;) {
        ProxyPackage package = whole[packages.size() % whole.size()];
        package.frames = std::min(package.frames, clip.duration - frames);
        // Added after the cut, so the sum ends exactly on clip.duration and the loop stops there.
        frames += package.frames;
        packages.push_back(std::move(package));
    }
    // A wide clip's proxy is wide too: its pictures are stored 4:3 and
    // shown stretched, as its descriptor says.
    MXFRational const aspect = clip.spec.aspectRatio == L"16:9" ? MXFRational{16, 9} : MXFRational{4, 3};
    // The clip's own edit rate goes into the file, while the timecode rate and the decoder info
    // come from the proxy rate that was found.
    return writeProxyClip(packages, {clip.editRate, rate->timecodeRate, proxy.decoderInfo, aspect});
}

// "smpte-25=hh:mm:ss:ff", "smpte-30=..." (counted without drops) of a frame
// number within a clip.
std::string listTimecode(MXFRational const& rate, unsigned frame)
{
    // The count is in whole frames a second, so 30000/1001 counts as 30. Frame 70 at that rate
    // gives 70 / 30 = 2 seconds and 10 frames over: "smpte-30=00:00:02:10".
    int const fps = rate.numerator == 25 ? 25 : 30;
    char text[40];
    std::snprintf(text, sizeof text, "smpte-%d=%02u:%02u:%02u:%02u", fps, frame / fps / 3600, frame / fps / 60 % 60,
                  frame / fps % 60, frame % fps);
    return text;
}

// The upper-case form, shared by the edit lists, the take documents and the UMIDs makeCardFolder
// answers.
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
    // Position on the list's own timeline, the sum of the frames of the references before. For the
    // default E0001 the first reference begins at 0 and runs 60 frames, so the second begins at
    // 60, "smpte-30=00:00:02:00".
    unsigned begin = 0;
    for (DiscLayoutReference const& reference : list.references) {
        // at() raises std::out_of_range when a reference names a clip the disc does not have.
        DiscClip const& clip = *clips.at(reference.clip);
        // clipEnd is the frame after the last one used: clipBegin 10 with 45 frames ends at 55,
        // "smpte-30=00:00:01:25".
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
    // Edits the document already on the disc instead of writing a new one, so what the manager
    // parsed is carried over. An empty title or description leaves the parsed one in place.
    DiscMetaManager discMeta;
    {
        // The inner block closes the input before the same path is opened for writing below.
        std::ifstream in(discMetaPath, std::ios::binary);
        discMeta.parse(in);
    }
    if (!spec.title.empty())
        discMeta.setMainTitle(util::widen(spec.title));
    if (!spec.description.empty())
        discMeta.setDescription(util::widen(spec.description));
    // Serialized into memory first: opening the output truncates the file, and by then the new
    // text is complete.
    std::ostringstream text;
    discMeta.serialize(text, nullptr);
    std::ofstream(discMetaPath, std::ios::binary) << text.str();
}

// Copies the volume's file at `path` ("/Clip/C0001.MXF") to `to`.
void copyVolumeFile(std::int32_t volume, std::string const& path, std::filesystem::path const& to)
{
    // The handle is owned by this function and has to be closed on each way out after this point,
    // the read error included.
    std::int32_t const file = _ZENT_CreateFile(volume, util::widen(path).c_str(), _ZENT_ACCESS_READ, 0, nullptr, 0,
                                               0, nullptr);
    if (file == _ZENT_NO_HANDLE)
        throw std::runtime_error("cannot open " + path + " of the disc: " + zenttool::lastErrorMessage());
    std::filesystem::create_directories(to.parent_path());
    std::ofstream out(to, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    // Reads blocks of up to 1 MiB until a read succeeds with zero bytes, which marks the end of
    // the file. A file of 2.5 MiB read in full blocks takes two of 1 MiB, one of half that, and
    // the empty one.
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
    // A write that failed in the loop leaves the stream in a failed state, so this one test covers
    // those writes as well as the last buffered bytes.
    if (!out.flush())
        throw std::runtime_error("cannot write " + to.string());
}

// Whether the volume opens `path` as a file.
bool isVolumeFile(std::int32_t volume, std::string const& path)
{
    // Opening is the test itself, and the handle is given back at once. A refusal means no more
    // than that the volume did not open the path as a file.
    std::int32_t const file = _ZENT_CreateFile(volume, util::widen(path).c_str(), _ZENT_ACCESS_READ, 0, nullptr, 0,
                                               0, nullptr);
    if (file == _ZENT_NO_HANDLE)
        return false;
    _ZENT_CloseHandle(file);
    return true;
}

// The names in the volume's folder `path` ("" the root); none when it is
// empty, nothing when it is no folder.
std::optional<std::vector<std::string>> volumeFolder(std::int32_t volume, std::string const& path)
{
    _ZENT_FIND_DATA record;
    std::string const pattern = path.empty() ? "*" : path.substr(1) + "/*";
    std::int32_t const find = _ZENT_FindFirstFile(volume, util::widen(pattern).c_str(), &record);
    // A search without a match does not tell a file from an empty folder, so opening the path
    // decides. Anything that can be neither listed nor opened comes out as an empty folder.
    if (find == _ZENT_NO_HANDLE) {
        // A file, or an empty folder (the volume opens no real folder as a
        // file).
        if (isVolumeFile(volume, path))
            return std::nullopt;
        return std::vector<std::string>();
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
    // The listing is complete and its search closed before the loop starts, so no search handle
    // stays open during the recursion. An empty folder adds no file and leaves no folder in the
    // copy.
    for (std::string const& name : volumeFolder(volume, path).value_or(std::vector<std::string>())) {
        // Full path from the volume's root: "" and "Clip" give "/Clip", and one level down
        // "/Clip/C0001.MXF". As it carries the whole way, the recursion passes `to` on unchanged.
        std::string const entry = path + "/" + name;
        // The library says on standard error why each call it refuses
        // failed, so a file is not probed as a folder when its name says
        // what it is: every file of these layouts has an extension and no
        // folder has one. A name that misleads is still copied as what it
        // is, at the cost of that one line.
        bool const looksLikeFile = name.find('.') != std::string::npos;
        if (looksLikeFile && isVolumeFile(volume, entry)) {
            // The leading "/" has to go: joining an absolute path to `to` would replace `to` and
            // write outside the copy.
            copyVolumeFile(volume, entry, to / entry.substr(1));
            copied.push_back(entry);
        } else if (volumeFolder(volume, entry)) {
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
    // Of this path the parent folder alone is kept, as the place the essence fixtures are taken
    // from.
    std::string const fixtures = std::filesystem::path(fixturePath("disc")).parent_path().string();
    // Filled completely before pointers into it are taken below. A push_back after that could move
    // the strings and leave those pointers dangling.
    std::vector<std::wstring> ids;
    for (DiscLayoutClip const& clip : spec.clips)
        ids.push_back(util::widen(clip.id));
    // The entries hold bare pointers into spec.clips and `ids`, so both must stay alive and
    // unchanged while `essence` is in use.
    std::vector<DiscEssenceClip> essence;
    for (std::size_t i = 0; i < spec.clips.size(); ++i)
        essence.push_back({spec.clips[i].fixture.c_str(), ids[i].c_str(), nullptr});
    DiscVolumeSpec disc = essenceDiscSpec(essence, fixtures);
    // Here and below, index i means the same clip in spec.clips, `ids`, disc.clips and
    // made.essenceClips; anything that reorders one of them breaks the pairing.
    for (std::size_t i = 0; i < spec.clips.size(); ++i)
        if (spec.clips[i].seed != 0)
            disc.clips[i].essence->seed = spec.clips[i].seed;
    // The marks a camera writes: names in UTF-8, which the browser shows
    // over the preview (a packet of any other key is shown as its bytes).
    for (DiscVolumeClip& clip : disc.clips) {
        if (!clip.essence)
            continue;
        // The frame position and status of a packet are kept and its key and value replaced.
        // Packets without a key stay as they are.
        for (DiscKlvPacket& packet : clip.essence->klvPackets)
            if (!packet.key.empty())
                packet = namedMark(packet.frameCount, packet.status, packet.status == L"spot" ? "Shot Mark" : "Rec Start");
    }
    // A file in "General", as a drive writes its notes there: the folder a
    // file-access disc is probed for writing in.
    disc.general["DISCNOTE.TXT"] = spec.title + "\n";
    for (DiscLayoutEditList const& list : spec.editLists) {
        DiscVolumeEditlist edit;
        edit.id = util::widen(list.id);
        // Clears any rates the new entry starts with, so that the list names just those of the
        // clips it refers to.
        edit.fps.clear();
        edit.dur = 0;
        for (DiscLayoutReference const& reference : list.references) {
            // The length is the sum of the references: 60 and 45 give 105 frames for the default
            // list.
            edit.dur += reference.frames;
            // Adds the rate of the referenced clip unless it is there already. The default list
            // refers to two clips of the same rate and so names one.
            for (std::size_t i = 0; i < spec.clips.size(); ++i)
                if (spec.clips[i].id == reference.clip &&
                    std::ranges::find(edit.fps, disc.clips[i].essence->fps) == edit.fps.end())
                    edit.fps.push_back(disc.clips[i].essence->fps);
        }
        disc.editlists.push_back(edit);
    }

    // The volume has to exist before the rest can be written: its root gives the paths, and its
    // clips give the UMIDs, rates and lengths that the proxies and edit lists use.
    DiscVolume const made = makeDiscVolume(disc, medium);
    // Points into made.essenceClips, which stays unchanged while the lists below are written.
    std::map<std::string, DiscClip const*> clips;
    for (std::size_t i = 0; i < made.essenceClips.size(); ++i) {
        DiscClip const& clip = made.essenceClips[i];
        clips[spec.clips[i].id] = &clip;
        // Built before the output is opened, so a clip without a proxy rate raises before its
        // proxy file is created or truncated.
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
    // A folder given with a trailing separator has an empty last part. Without this step ".medium"
    // would be appended behind the separator, and the medium would land inside the folder it is
    // copied to.
    if (copy.filename().empty())
        copy = copy.parent_path();
    std::filesystem::create_directories(copy);
    std::filesystem::path const medium = copy.string() + ".medium";
    // Clears a medium that a run broken off earlier may have left under the same name.
    std::filesystem::remove_all(medium);
    DiscVolume const made = makeDiscMedium(spec, medium.string());
    std::int32_t const volume = _ZENT_CreateVolume(util::widen(made.folder).c_str(), _ZENT_NAMING_ARBITRARY);
    if (volume == _ZENT_NO_HANDLE)
        throw std::runtime_error("cannot mount " + made.folder + ": " + zenttool::lastErrorMessage());
    std::vector<std::string> copied;
    try {
        // The copy may raise at any file. The handler closes the volume before its folder is
        // removed, the same order as on success, and then passes the exception on.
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

// --- card layouts ----------------------------------------------------------------

CardFolderItem const& CardFolders::clip(std::string const& name) const
{
    // Searches the clips and not the takes. The reference points into this object and is good
    // until `clips` changes or the object goes.
    for (CardFolderItem const& one : clips)
        if (one.name == name)
            return one;
    throw std::invalid_argument("no card clip " + name);
}

// Named, so that no neighbour of a unity batch meets these names.
namespace cardLayout {

using namespace ZENTCORE::GDXML;

// The metadata documents' rate texts and LTC rates of the card rates.
struct Rate {
    // The rate as a fraction, matched exactly by rateOf.
    unsigned numerator;
    unsigned denominator;
    wchar_t const* progressive;
    wchar_t const* interlaced;
    // Not the same as `fps` at the high rates: 50p counts 25 here and 59.94p counts 30, half the
    // pictures a second, while the clip lists count each picture.
    unsigned tcFps;
    // The clip lists' timecode rate and frames a second.
    char const* smpte;
    unsigned fps;
};
// Interlaced texts count fields, so 25/1 reads "25p" or "50i". 23.98p, 50p and 59.94p have no
// interlaced text of their own and repeat the progressive one.
constexpr Rate Rates[] = {
    {24000, 1001, L"23.98p", L"23.98p", 24, "smpte-24", 24}, {25, 1, L"25p", L"50i", 25, "smpte-25", 25},
    {30000, 1001, L"29.97p", L"59.94i", 30, "smpte-30", 30}, {50, 1, L"50p", L"50p", 25, "smpte-50", 50},
    {60000, 1001, L"59.94p", L"59.94p", 30, "smpte-60", 60},
};

// Answers an entry of the constant table, so the reference may be kept. A rate outside the table
// is refused, not rounded to the nearest.
Rate const& rateOf(CardLayoutClip const& clip)
{
    for (Rate const& rate : Rates)
        if (rate.numerator == clip.rateNumerator && rate.denominator == clip.rateDenominator)
            return rate;
    throw std::invalid_argument("no card rate for the clip " + clip.name);
}

// Each picture counts, also at 50 and 60: frame 90 at 60000/1001 is 1 second and 30 frames,
// "smpte-60=00:00:01:30".
std::string timecodeText(Rate const& rate, unsigned frame)
{
    char text[48];
    std::snprintf(text, sizeof text, "%s=%02u:%02u:%02u:%02u", rate.smpte, frame / rate.fps / 3600,
                  frame / rate.fps / 60 % 60, frame / rate.fps % 60, frame % rate.fps);
    return text;
}

// The sound tracks are left at CardClipSpec's defaults; besideDocument reads them from the same
// result, so its channel count follows if those change.
CardClipSpec clipSpecOf(CardLayoutClip const& clip)
{
    Rate const& rate = rateOf(clip);
    CardClipSpec spec;
    spec.width = clip.width;
    spec.height = clip.height;
    spec.rateNumerator = clip.rateNumerator;
    spec.rateDenominator = clip.rateDenominator;
    spec.interlaced = clip.interlaced;
    spec.megabitsPerSecond = clip.megabitsPerSecond;
    spec.frames = clip.frames;
    spec.formatFps = clip.interlaced ? rate.interlaced : rate.progressive;
    spec.tcFps = rate.tcFps;
    return spec;
}

// Raises when the bytes do not reach the file, where writeText does not look.
void writeBytes(std::filesystem::path const& to, std::string_view bytes)
{
    std::filesystem::create_directories(to.parent_path());
    std::ofstream out(to, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + to.string());
}

// The take information document of a take: every part in full, then the
// forward reference when there is one.
std::string takeText(CardLayoutTake const& take, UMID const& umid, std::map<std::string, CardFolderItem> const& made,
                     std::map<std::string, CardLayoutClip const*> const& clips)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<smil xmlns=\"urn:schemas-glimmerDisc:edl:ver.1.20:takeInfo\" umid=\"" +
                       discLayout::umidText(umid) + "\">\n<body>\n<par>\n";
    // Start of the next reference on the take's timeline. The default take's parts of 30, 20 and
    // 40 frames begin at 0, 30 and 50.
    unsigned begin = 0;
    auto const reference = [&](std::string const& name, bool forward) {
        // Both lookups raise std::out_of_range for a name that is no clip of the spec.
        CardFolderItem const& clip = made.at(name);
        Rate const& rate = rateOf(*clips.at(name));
        text += "<ref src=\"urn:smpte:umid:" + clip.umid + "\" begin=\"" + timecodeText(rate, begin) +
                "\" clipBegin=\"" + timecodeText(rate, 0) + "\"";
        // A forward reference leaves its end open: it says where the next clip would begin, 90 in
        // the default take, but not how much of it belongs here.
        if (!forward)
            text += " clipEnd=\"" + timecodeText(rate, clip.frames) + "\"";
        text += "/>\n";
        begin += clip.frames;
    };
    for (std::string const& part : take.parts)
        reference(part, false);
    if (!take.forwardReferenceTo.empty())
        reference(take.forwardReferenceTo, true);
    return text + "</par>\n</body>\n</smil>\n";
}

// The clip's metadata document as the card keeps it beside the clip: with
// the picture's layout, which the application reads the picture's size from,
// and the sound's format, which it reads the channels and their bits from.
std::string besideDocument(std::vector<unsigned char> const& document, CardLayoutClip const& clip)
{
    // The document is parsed, two elements are set and the whole is serialized again, so the
    // caller's bytes stay untouched.
    NonRealTimeMetaManager manager;
    std::istringstream in(std::string(document.begin(), document.end()));
    manager.parse(in);
    auto layout = std::make_shared<NS_NRTMETA::VideoLayoutElement>();
    layout->setPixel(static_cast<unsigned short>(clip.width));
    layout->setNumOfVerticalLine(static_cast<unsigned short>(clip.height));
    layout->setAspectRatio(NS_ASPECTRATIO::ASPECTRATIO_16_9);
    // Both links are tested before the layout is hung on them, so a document without a video
    // format raises an error that names the clip.
    if (!manager.getRoot() || !manager.getRoot()->getVideoFormat())
        throw std::runtime_error("no video format in the document of " + clip.name);
    manager.getRoot()->getVideoFormat()->setVideoLayout(layout);
    // Channels are summed over the tracks: two tracks of two channels would give 4.
    unsigned channels = 0;
    for (CardSoundTrack const& track : clipSpecOf(clip).sound)
        channels += track.channels;
    auto sound = std::make_shared<NS_NRTMETA::AudioFormatElement>();
    sound->setNumOfChannel(channels);
    // Ports stop at eight even when the channel count set above is higher. The cast relies on the
    // track values following TRACK_CH1 one by one.
    for (unsigned channel = 0; channel < channels && channel < 8; ++channel) {
        auto port = std::make_shared<NS_NRTMETA::AudioRecPortElement>();
        port->setPort(NS_AUDIOPORT::AUDIOPORT_DIRECT);
        port->setAudioCodec(NS_AUDIOCODEC::AUDIOCODEC_LPCM16);
        port->setTrackDst(static_cast<NS_TRACK::TrackTypeValue>(NS_TRACK::TRACK_CH1 + channel));
        sound->push_backAudioRecPort(port);
    }
    manager.getRoot()->setAudioFormat(sound);
    std::ostringstream out;
    manager.serialize(out, nullptr);
    // An empty result is taken as a failed serialization and raised, so that no empty document
    // reaches the card.
    if (out.str().empty())
        throw std::runtime_error("the document of " + clip.name + " was not written");
    return out.str();
}

// One entry of a media profile, for a clip or a take. `frames` is passed apart from `clip` because
// a take describes itself by its first part but lasts as long as all its parts.
std::shared_ptr<NS_MEDIAPRO::MaterialElement> materialOf(std::string const& uri, NS_MEDIAPRO::NS_FILETYPE::FileTypeValue type,
                                                         CardLayoutClip const& clip, unsigned frames, UMID const& umid)
{
    auto material = std::make_shared<NS_MEDIAPRO::MaterialElement>();
    material->setUriAttribute(util::widen(uri));
    material->setType(type);
    material->push_backFps(clip.interlaced ? rateOf(clip).interlaced : rateOf(clip).progressive);
    material->setDur(frames);
    material->setCh(2u);
    material->setUmid(umid);
    return material;
}

// `mediaId` names the card that holds the component's file, which for a part of a take can be
// another card than the one whose profile lists it.
std::shared_ptr<NS_MEDIAPRO::ComponentElement> componentOf(std::string const& uri,
                                                           NS_MEDIAPRO::NS_FILETYPE::FileTypeValue type,
                                                           std::vector<unsigned char> const& mediaId)
{
    auto component = std::make_shared<NS_MEDIAPRO::ComponentElement>();
    component->setUriAttribute(util::widen(uri));
    component->setType(type);
    component->setMediaId(mediaId);
    return component;
}

// The leading space keeps attributes that merely end in "umid" from matching. The pattern is 7
// characters long, so at + 7 is the first of the value, and lowering stops at the closing quote:
// "060A" becomes "060a".
std::string lowerCaseUmids(std::string text)
{
    for (std::size_t at = text.find(" umid=\""); at != std::string::npos; at = text.find(" umid=\"", at + 1))
        for (std::size_t i = at + 7; i < text.size() && text[i] != '"'; ++i)
            text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    return text;
}

} // namespace cardLayout

CardFolders makeCardFolder(CardFolderSpec const& spec, std::string const& folder)
{
    using namespace cardLayout;
    namespace FT = NS_MEDIAPRO::NS_FILETYPE;
    std::filesystem::path const root = std::filesystem::absolute(folder).lexically_normal();
    CardFolders result;
    // These maps are keyed by clip name alone, so a name has to be unique across all cards and not
    // just within one.
    std::map<std::string, CardFolderItem> made;
    std::map<std::string, CardLayoutClip const*> clips;
    std::map<std::string, std::vector<unsigned char>> mediaIds;
    std::map<std::string, UMID> clipUmids;
    // All cards get their media id before any profile is written, because a take on card A refers
    // to the ids of cards B and C. A clip must name one of these cards, or no profile will list
    // it.
    for (std::string const& card : spec.cards) {
        std::filesystem::create_directories(root / card / "Klob" / "CLPR");
        std::vector<unsigned char> const fresh = UMID(UMID::MixedComponents, UMID::Basic).bytes();
        // The last 16 of the UMID's bytes serve as the card's media id.
        mediaIds[card].assign(fresh.end() - 16, fresh.end());
    }
    for (CardLayoutClip const& clip : spec.clips) {
        std::filesystem::path const path = root / clip.card / "Klob" / "Clip" / (clip.name + ".MP4");
        std::filesystem::create_directories(path.parent_path());
        CardClip const card = makeCardClip(clipSpecOf(clip), path.string());
        writeBytes(path.parent_path() / (clip.name + "M01.XML"), besideDocument(card.document, clip));
        CardFolderItem item{clip.card, clip.name, path.string(), discLayout::umidText(card.umid), clip.frames};
        made[clip.name] = item;
        clips[clip.name] = &clip;
        clipUmids.emplace(clip.name, card.umid);
        result.clips.push_back(item);
    }
    // Made once, ahead of the loop over the cards, so that the copies of a take on several cards
    // carry the same UMID.
    std::map<std::string, UMID> takeUmids;
    for (CardLayoutTake const& take : spec.takes) {
        // Refused because the first part supplies the format and the rate of the whole take.
        if (take.parts.empty())
            throw std::invalid_argument("a take without parts: " + take.name);
        takeUmids.emplace(take.name, UMID(UMID::MixedComponents, UMID::Basic));
    }
    for (std::string const& card : spec.cards) {
        MediaProfileManager profile;
        profile.createChildElements();
        profile.setCreatedAt(_ZENT_TIMESTAMP{0, 2009, 6, 1, 10, 0, 0, 0});
        // The system id is the first 8 of the media id's 16 bytes.
        profile.setSystemId(std::vector<unsigned char>(mediaIds[card].begin(), mediaIds[card].begin() + 8));
        profile.setSystemKind(L"Card");
        profile.setMediaId(mediaIds[card]);
        for (CardLayoutClip const& clip : spec.clips)
            if (clip.card == card) {
                // The clip is listed under an .SMI name, and the MP4 file itself appears as its
                // component.
                auto material =
                    materialOf("./Clip/" + clip.name + ".SMI", FT::FILETYPE_MP4, clip, clip.frames, clipUmids.at(clip.name));
                material->push_backComponent(componentOf("./Clip/" + clip.name + ".MP4", FT::FILETYPE_MP4, mediaIds[card]));
                profile.push_backMaterial(material);
            }
        for (CardLayoutTake const& take : spec.takes) {
            // A card takes part in a take as soon as one of the parts lies on it; the others skip
            // the take.
            bool const here = std::ranges::any_of(take.parts, [&](std::string const& part) {
                return clips.at(part)->card == card;
            });
            if (!here)
                continue;
            // Counts all parts, those on other cards included: 30 + 20 + 40 = 90 on each of the
            // default cards. A forward reference adds nothing.
            unsigned frames = 0;
            for (std::string const& part : take.parts)
                frames += made.at(part).frames;
            CardLayoutClip const& first = *clips.at(take.parts.front());
            UMID const& umid = takeUmids.at(take.name);
            std::filesystem::path const path = root / card / "Klob" / "Take" / (take.name + ".SMI");
            writeBytes(path, takeText(take, umid, made, clips));
            std::vector<unsigned char> const document = cardMetadataDocument(clipSpecOf(first), umid, frames);
            writeBytes(path.parent_path() / (take.name + "M01.XML"), besideDocument(document, first));
            auto material = materialOf("./Take/" + take.name + ".SMI", FT::FILETYPE_GD_EDL, first, frames, umid);
            for (std::string const& part : take.parts)
                material->push_backComponent(
                    componentOf("./Clip/" + part + ".SMI", FT::FILETYPE_GD_EDL, mediaIds[clips.at(part)->card]));
            profile.push_backMaterial(material);
            // Each holding card gets the files, but the answer names the take once, with the path
            // on the first such card in spec.cards order. For the default T0001 that is card A.
            if (card == spec.cards.front() || std::ranges::none_of(result.takes, [&](CardFolderItem const& one) {
                    return one.name == take.name;
                }))
                result.takes.push_back({card, take.name, path.string(), discLayout::umidText(umid), frames});
        }
        std::ostringstream text;
        profile.serialize(text, nullptr);
        std::string bytes = text.str();
        if (bytes.empty())
            throw std::runtime_error("the media profile of card " + card + " was not written");
        // Lower-casing touches the media profile alone; the take documents and the UMIDs answered
        // to the caller stay in upper case.
        writeBytes(root / card / "Klob" / "MEDIAPRO.XML", spec.lowerCaseUmids ? lowerCaseUmids(bytes) : bytes);
    }
    return result;
}

std::vector<std::string> makeDriveLayoutFolder(DiscLayoutSpec const& spec, std::string const& folder)
{
    // Drops a trailing separator as makeDiscLayoutFolder does, but the medium is made in the
    // folder itself and nothing is mounted.
    std::filesystem::path made = std::filesystem::absolute(folder).lexically_normal();
    if (made.filename().empty())
        made = made.parent_path();
    discLayout::makeDiscMedium(spec, made.string());
    std::vector<std::string> files;
    // Lists what lies in the folder and not what was written, so a file that was there before
    // would be answered too. Folders are left out, even empty ones.
    for (std::filesystem::directory_entry const& entry : std::filesystem::recursive_directory_iterator(made))
        if (entry.is_regular_file())
            files.push_back("/" + entry.path().lexically_relative(made).string());
    // Directory iteration has no set order; sorting gives the same answer on each run.
    std::sort(files.begin(), files.end());
    return files;
}
