/*
 * Builds a whole disc folder from a DiscVolumeSpec. Clips with essence are made first by
 * makeDiscClip, which enters them in INDEX.XML; that index is then read back, completed with the
 * clips that have documents only, the sub-streams and the edit lists, and written again. The disc
 * metadata and the alias list follow, both carrying the MIDUN id taken from the index. Free texts
 * and damaged documents come last, so that they replace what was written before. Identifiers made
 * here come from the spec's seed, so the same spec repeats them.
 */
#include "ZentSDK/TestSupport/DiscVolumeFolder.h"

#include "ZentSDK/SDKCommon/SDKPath.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/XML/AliasListManager.h"
#include "ZentSDK/XML/DiscMetaManager.h"
#include "ZentSDK/XML/IndexFileManager.h"
#include "ZentSDK/XML/NonRealTimeMetaManager.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

using namespace ZENTCORE;
using namespace ZENTCORE::GDXML;

namespace {

// Seed roles, above those of the clip reader's folders.
constexpr std::uint64_t MidunRole = 1000;
// Each material takes eight roles from here on, one per use, so a use must stay below 8.
constexpr std::uint64_t MaterialRole = 2000;

// The noreturn mark lets a function with a result end in this call.
[[noreturn]] void refuseVolume(std::string const& why)
{
    throw std::runtime_error("disc volume: " + why);
}

std::string narrowedPath(std::wstring const& path)
{
    return util::narrow(path);
}

void writeText(std::string const& path, std::string const& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode keeps the line ends as given, and trunc drops any earlier content, so a later
    // text fully replaces an earlier one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // A failed open leaves the stream in a failed state too, so this one test also covers a path
    // that cannot be opened.
    if (!out)
        refuseVolume("cannot write " + path);
}

// The document is serialized to memory first, so an exception from the manager leaves a file
// already at the path untouched.
template <class Manager>
void writeDocument(std::string const& path, Manager& manager)
{
    std::ostringstream text;
    manager.serialize(text, nullptr);
    writeText(path, text.str());
}

std::wstring lastComponent(std::wstring const& path)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string comes
    // back.
    return path.substr(path.find_last_of(L'/') + 1);
}

// A material's UMIDs: told apart by the id's number and the use.
UMID materialUmid(DiscVolumeSpec const& spec, std::wstring const& id, unsigned use)
{
    // The 10000 keeps an edit list apart from the clip of the same number, as long as numbers stay
    // below 10000. C0001 with use 2 has role 2000 + 8 + 2 = 2010; E0001 with use 0 has 2000 +
    // 80008 = 82008. An id without digits after its first letter makes stoul throw.
    std::uint64_t const number = std::stoul(id.substr(1)) + (id[0] == L'E' ? 10000 : 0);
    return discUmidFromSeed(spec.seed, MaterialRole + number * 8 + use, 0x0D);
}

// A non-real-time metadata document with a timecode from 10:00:00:00, the
// duration and, when given, a title.
void writeNrtMeta(std::string const& path, UMID const& umid, unsigned dur, std::wstring const& title)
{
    NonRealTimeMetaManager manager;
    manager.createChildElements();
    auto const root = manager.getRoot();
    root->getTargetMaterial()->setUmidRef(umid);
    root->getDuration()->setValue(dur);
    auto const table = root->getLtcChangeTable();
    table->setTcFps(25);
    table->setHalfStep(false);
    auto change = std::make_shared<NS_NRTMETA::LtcChangeElement>();
    change->setFrameCount(0);
    // The octets run frames, seconds, minutes, hours in BCD, so the last one, 0x10, is hour 10 and
    // not 16.
    change->setValue(std::vector<unsigned char>{0x00, 0x00, 0x00, 0x10});
    change->setStatus(std::wstring(L"increment"));
    table->push_backChange(change);
    // A fixed date rather than the clock keeps the document the same from run to run.
    _ZENT_TIMESTAMP const created{0, 2008, 3, 14, 9, 0, 0, 0};
    root->getCreationDate()->setValue(created);
    root->setLastUpdateAttribute(created);
    if (!title.empty()) {
        auto element = std::make_shared<NS_NRTMETA::TitleElement>();
        element->setUsAscii(title);
        root->setTitle(element);
    }
    writeDocument(path, manager);
}

// Makes only the index entry of a clip without essence. The video, audio and real-time metadata
// files it names are not created by makeDiscVolume; their names come from the PATH functions, so
// they follow the same naming as paths built elsewhere. Use 0 is the clip's own UMID, 1 the
// video's and 2 the one that all its audio channels share.
std::shared_ptr<NS_INDEX::ClipElement> documentsOnlyClip(DiscVolumeSpec const& spec, DiscVolumeClip const& clip,
                                                         std::wstring const& root)
{
    std::wstring const& id = clip.id;
    auto entry = std::make_shared<NS_INDEX::ClipElement>();
    entry->setId(id);
    entry->setUmid(materialUmid(spec, id, 0));
    entry->setFile(id + L"C01.SMI");
    entry->setFps(clip.fps);
    entry->setDur(std::to_wstring(clip.dur));
    entry->setCh(std::to_wstring(clip.audioCodecs.size()));
    entry->setAspectRatio(clip.aspectRatio);
    auto video = std::make_shared<NS_INDEX::VideoElement>();
    video->setUmid(materialUmid(spec, id, 1));
    video->setFile(lastComponent(PATH::DrelVideoPath(root, id)));
    video->setType(clip.videoCodec);
    video->setHeader(std::wstring(L"65536"));
    video->setClipBegin(std::to_wstring(clip.clipBegin));
    entry->setVideo(video);
    for (unsigned c = 0; c < clip.audioCodecs.size(); ++c) {
        auto audio = std::make_shared<NS_INDEX::AudioElement>();
        audio->setUmid(materialUmid(spec, id, 2));
        audio->setFile(lastComponent(PATH::DrelAudioPath(root, id, c)));
        audio->setType(clip.audioCodecs[c]);
        audio->setHeader(std::wstring(L"32768"));
        // Destinations run from 1 to 8 and then start over: index 7 gives 8, index 8 gives 1.
        audio->setTrackDst(static_cast<int>(c % 8 + 1));
        entry->push_backAudio(audio);
    }
    auto meta = std::make_shared<NS_INDEX::MetaElement>();
    meta->setFile(lastComponent(PATH::DrelNRTMetaPath(root, id)));
    meta->setType(std::wstring(L"GD-Meta"));
    entry->push_backMeta(meta);
    auto rtmeta = std::make_shared<NS_INDEX::RtmetaElement>();
    rtmeta->setFile(lastComponent(PATH::DrelRTMetaPath(root, id)));
    rtmeta->setType(std::wstring(L"basic"));
    rtmeta->setHeader(std::wstring(L"1024"));
    entry->setRtmeta(rtmeta);
    return entry;
}

// Takes the id from the entry itself, so it serves entries read back from INDEX.XML as well as
// those from documentsOnlyClip. Use 3 keeps the sub-stream's UMID apart from the clip's, video's
// and audio's.
void addSubStream(DiscVolumeSpec const& spec, NS_INDEX::ClipElement& entry, std::wstring const& root)
{
    std::wstring const id = entry.getIdAsString();
    auto sub = std::make_shared<NS_INDEX::SubStreamElement>();
    sub->setUmid(materialUmid(spec, id, 3));
    sub->setFile(lastComponent(PATH::DrelSubStreamPath(root, id)));
    sub->setType(std::wstring(L"GD-SubStream"));
    sub->setHeader(std::wstring(L"65536"));
    entry.setSubStream(sub);
}

// Gives one fps element for each rate in the spec, so an edit list can name several, while the
// video codec is fixed.
std::shared_ptr<NS_INDEX::EditlistElement> editlistEntry(DiscVolumeSpec const& spec, DiscVolumeEditlist const& edit)
{
    std::wstring const& id = edit.id;
    auto entry = std::make_shared<NS_INDEX::EditlistElement>();
    entry->setId(id);
    entry->setUmid(materialUmid(spec, id, 0));
    entry->setFile(id + L"E01.SMI");
    entry->setDur(std::to_wstring(edit.dur));
    entry->setCh(std::to_wstring(edit.ch));
    entry->setAspectRatio(edit.aspectRatio);
    for (std::wstring const& fps : edit.fps)
        entry->push_backFps(fps);
    entry->push_backVideoCodec(std::wstring(L"MPEG2HD50_1920_1080_422P@HL"));
    auto meta = std::make_shared<NS_INDEX::MetaElement>();
    meta->setFile(id + L"M01.XML");
    meta->setType(std::wstring(L"GD-Meta"));
    entry->push_backMeta(meta);
    return entry;
}

// A small SMIL document that names the edit list.
std::string smilText(std::wstring const& id)
{
    // The id stands in a trailing XML comment, so two edit lists' files differ in their bytes
    // though their SMIL content is the same.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil xmlns=\"urn:schemas-professionalDisc:edl:editList\">"
           "<body><par/></body></smil>\n<!-- " +
           util::narrow(id) + " -->\n";
}

} // namespace

DiscVolumeSpec essenceDiscSpec(std::span<DiscEssenceClip const> clips, std::string const& sourceFolder)
{
    DiscVolumeSpec spec;
    spec.aliasList = true;
    for (DiscEssenceClip const& clip : clips) {
        DiscVolumeClip entry;
        entry.id = clip.id;
        // A null alias leaves the entry without one, and makeDiscVolume then writes no alias line
        // for that clip.
        if (clip.alias != nullptr)
            entry.alias = clip.alias;
        entry.essence = discClipFixtureSpec(clip.fixture, sourceFolder);
        spec.clips.push_back(entry);
    }
    return spec;
}

// The order of steps matters: makeDiscClip works on INDEX.XML on disk, so it must be finished
// before the index is loaded here, and the index must be loaded before the documents that refer to
// its MIDUN id.
DiscVolume makeDiscVolume(DiscVolumeSpec const& spec, std::string const& folder)
{
    DiscVolume disc;
    disc.folder = folder;
    disc.root = util::widen(folder);
    disc.indexPath = narrowedPath(PATH::DrelIndexPath(disc.root));
    disc.discMetaPath = narrowedPath(PATH::DrelDiscMetaPath(disc.root));
    disc.aliasPath = narrowedPath(PATH::DrelAliasListPath(disc.root));
    std::filesystem::create_directories(narrowedPath(PATH::DrelClprPath(disc.root)));
    std::filesystem::create_directories(narrowedPath(PATH::DrelEdtrPath(disc.root)));
    std::filesystem::create_directories(narrowedPath(PATH::DrelGeneralPath(disc.root)));

    // Clips with essence first: each adds itself to INDEX.XML.
    for (DiscVolumeClip const& clip : spec.clips)
        if (clip.essence) {
            // Works on a copy because the volume's id replaces the one in the essence spec; the
            // same fixture can so serve several clips under different ids.
            DiscClipSpec essence = *clip.essence;
            essence.clipId = clip.id;
            disc.essenceClips.push_back(makeDiscClip(essence, folder));
        }

    IndexFileManager index;
    // The file exists when makeDiscClip has written it, or when the folder held a disc before; its
    // MIDUN id and entries are then kept. Otherwise a new index gets an id from the seed.
    if (std::filesystem::exists(disc.indexPath)) {
        std::ifstream in(disc.indexPath, std::ios::binary);
        index.parse(in);
    } else {
        index.createChildElements();
        std::vector<unsigned char> id(16);
        discOctetsFromSeed(id.data(), id.size(), spec.seed, MidunRole);
        index.setMidunId(id);
        index.setCLPRPath(L"/CLPR/");
        index.setEDTRPath(L"/EDTR/");
    }
    // Read from the index and not from the seed, since a parsed index brings its own id, which the
    // disc metadata and alias list must repeat.
    disc.midunId = index.getMidunIdAsVector();
    auto const clipTable = index.getRoot()->getClipTable();
    for (DiscVolumeClip const& clip : spec.clips) {
        std::filesystem::create_directories(narrowedPath(PATH::DrelClipDirPath(disc.root, clip.id)));
        std::shared_ptr<NS_INDEX::ClipElement> entry;
        if (clip.essence) {
            entry = clipTable->getClip(clip.id);
        } else {
            entry = documentsOnlyClip(spec, clip, disc.root);
            clipTable->push_backClip(entry);
        }
        // The entry is changed after it joined the table; this still reaches INDEX.XML because the
        // index is written only after both loops.
        if (clip.subStream)
            addSubStream(spec, *entry, disc.root);
        std::string const nrtPath = narrowedPath(PATH::DrelNRTMetaPath(disc.root, clip.id));
        // The first case that fits wins. Without nrtMeta the file goes, even one that makeDiscClip
        // has just written, and a missing file is no error. A given text replaces the document. An
        // essence clip without a text keeps makeDiscClip's document, and only the others get one
        // made here, with the entry's UMID.
        if (!clip.nrtMeta)
            std::filesystem::remove(nrtPath);
        else if (clip.nrtMetaText)
            writeText(nrtPath, *clip.nrtMetaText);
        else if (!clip.essence)
            writeNrtMeta(nrtPath, entry->getUmidAsUmid(), clip.dur, clip.title);
        // Does not depend on subStream, so a test can have the proxy file without its index entry,
        // or the entry without the file.
        if (!clip.proxyFile.empty())
            std::filesystem::copy_file(clip.proxyFile, narrowedPath(PATH::DrelSubStreamPath(disc.root, clip.id)),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    auto const editlistTable = index.getRoot()->getEditlistTable();
    for (DiscVolumeEditlist const& edit : spec.editlists) {
        auto const entry = editlistEntry(spec, edit);
        editlistTable->push_backEditlist(entry);
        writeText(narrowedPath(PATH::DrelEditlistPath(disc.root, edit.id)), smilText(edit.id));
        if (edit.nrtMeta)
            writeNrtMeta(narrowedPath(PATH::DrelNRTMetaPath(disc.root, edit.id)), entry->getUmidAsUmid(), edit.dur,
                         edit.title);
    }
    writeDocument(disc.indexPath, index);

    DiscMetaManager discMeta;
    discMeta.createChildElements();
    discMeta.setMidunIdRef(disc.midunId);
    discMeta.setInitializedDate(_ZENT_TIMESTAMP{0, 2008, 3, 1, 8, 0, 0, 0});
    if (spec.userDiscId)
        discMeta.setUserDiscId(*spec.userDiscId);
    // Replaces any DISCMETA.XML that makeDiscClip left, so the dates and user disc id are those
    // set here.
    writeDocument(disc.discMetaPath, discMeta);

    // A list left from an earlier disc in this folder must not survive when the spec asks for
    // none.
    std::filesystem::remove(disc.aliasPath);
    if (spec.aliasList) {
        AliasListManager aliases;
        aliases.createChildElements();
        aliases.setMidunIdRef(disc.midunId);
        for (DiscVolumeClip const& clip : spec.clips)
            if (clip.alias)
                aliases.push_backAlias(clip.id, materialUmid(spec, clip.id, 0), *clip.alias);
        for (DiscVolumeEditlist const& edit : spec.editlists)
            if (edit.alias)
                aliases.push_backAlias(edit.id, materialUmid(spec, edit.id, 0), *edit.alias);
        writeDocument(disc.aliasPath, aliases);
    }

    // Keys are paths below the General folder; writeText makes missing parent folders, so a key
    // may contain subfolders.
    for (auto const& [path, text] : spec.general)
        writeText(narrowedPath(PATH::DrelGeneralPath(disc.root)) + "/" + path, text);
    // Must stay last: a key such as INDEX.XML overwrites the good document written above, while
    // the returned disc keeps the MIDUN id of the good one.
    for (auto const& [document, text] : spec.damaged)
        writeText(narrowedPath(PATH::DrelMidunPath(disc.root)) + "/" + document, text);
    return disc;
}

std::string proxyFixture()
{
#ifdef DISC_FIXTURE_DIR
    return std::string(DISC_FIXTURE_DIR) + "/mpeg2_422_1080.mxf";
#else
    refuseVolume("no fixture folder in this build");
#endif
}
