// The disc-layout fixture: what a user gets by copying a disc that a drive
// shows in file-access mode, its clips readable by the toolkit and its
// proxies as long as their clips.
#include "ConverterApplication/TestSupport/MediaFolders.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/media/clips/LumoClipListBase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/actions/LumoSourcesCategory.h"
#include "ConverterApplication/core/media/sources/LumoSourceFactory.h"
#include "ConverterApplication/core/media/sources/MXFOmbraFileSource.h"
#include "ConverterApplication/core/media/sources/LumoSourceDisplayMetadata.h"
#include "ConverterApplication/core/media/tasks/LumoSourceWorkItems.h"
#include "Foundation/RunLoop.h"
#include "ConverterLibrary/IndexMovieMaker.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "QuickTime/Movies.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

// Exercises a generated disc-layout folder and the file source that reads it, from the files on
// disk up to the catalogue. The first test checks the fixture itself: its files, the frame counts
// of its proxies and the time codes in its clip list. The next ones check the name rules, the
// detection of a layout and the choice of a list's document on small folders written by hand. The
// last test follows one disc through adding, listing, metadata merging, background reading and
// restoring, and there each stage needs the one before it. Every test that touches the disk works
// in a temporary folder.
TEST(DiscLayoutFolder, HoldsWhatTheVolumeShows)
{
    TemporaryFolder const folder;
    std::string const disc = folder.path() + "/disc";
    std::vector<std::string> const files = makeDiscLayoutFolder(DiscLayoutSpec(), disc);
    // The returned paths are relative to the disc and begin with a slash. Only the presence of
    // these names is checked, so the fixture may hold more files without failing here.
    for (char const* expected : {"/Clip/C0001.MXF", "/Clip/C0001M01.XML", "/Sub/C0001S01.MXF", "/Clip/C0003.MXF",
                                 "/Edit/E0001E01.SMI", "/Edit/E0001M01.XML", "/DISCMETA.XML", "/MEDIAPRO.XML"})
        EXPECT_NE(std::ranges::find(files, expected), files.end()) << expected;
    // Only what the volume shows: no disc-internal folder came along.
    EXPECT_FALSE(std::filesystem::exists(disc + "/MIDUN"));
    // This path is a sibling of the disc folder, not an entry in it, so the check covers what
    // might be left beside the copy.
    EXPECT_FALSE(std::filesystem::exists(disc + ".medium"));

    struct Clip {
        char const* id;
        std::int64_t frames;
    };
    // Each row pairs a clip with the length its proxy must report. The id builds both paths: C0001
    // gives /Clip/C0001.MXF and /Sub/C0001S01.MXF.
    for (Clip const clip : {Clip{"C0001", 308}, Clip{"C0002", 100}, Clip{"C0003", 100}}) {
        SCOPED_TRACE(clip.id);
        EXPECT_TRUE(PaldObjCAPI::checkSupportedFile(disc + "/Clip/" + clip.id + ".MXF"));
        std::string const proxy = disc + "/Sub/" + clip.id + "S01.MXF";
        // Fatal, unlike the check of the clip above, because the steps below have nothing to work
        // on if the proxy can't be opened.
        ASSERT_TRUE(IndexMovieMaker::supportedFile(proxy));
        QuickTime::Movie const movie = QuickTime::NewMovie(0);
        std::shared_ptr<IndexMovieMaker> const maker = IndexMovieMaker::withFilePath(proxy, movie);
        // The maker has to be prepared before it fills the movie; zero means success for both
        // calls. The frame total is compared only after the filling.
        ASSERT_EQ(maker->prepare(), 0);
        EXPECT_EQ(maker->squirtMXFIntoMovie(), 0);
        EXPECT_EQ(maker->totalVideoFrames(), clip.frames);
        QuickTime::DisposeMovie(movie);
    }

    // The list plays frames 0 to 59 of C0001, then 10 to 54 of C0003.
    std::string const list = readFileText(disc + "/Edit/E0001E01.SMI");
    // Time codes count 30 frames a second and the end is exclusive: 00:00:02:00 is frame 60, so
    // the last frame played is 59.
    EXPECT_NE(list.find("clipBegin=\"smpte-30=00:00:00:00\" clipEnd=\"smpte-30=00:00:02:00\" "
                        "begin=\"smpte-30=00:00:00:00\""),
              std::string::npos)
        << list;
    // Here 00:00:00:10 is frame 10 and 00:00:01:25 is 30 + 25 = 55, so frame 54 is the last. The
    // entry begins at 00:00:02:00 because the first one fills 60 frames of the list.
    EXPECT_NE(list.find("clipBegin=\"smpte-30=00:00:00:10\" clipEnd=\"smpte-30=00:00:01:25\" "
                        "begin=\"smpte-30=00:00:02:00\""),
              std::string::npos)
        << list;
    EXPECT_NE(readFileText(disc + "/DISCMETA.XML").find("Harbour rushes"), std::string::npos);
}

// --- the disc-layout folder source ------------------------------------------------------

namespace {

namespace fs = std::filesystem;

// Creates missing parent folders first, so callers can write files in any order. An existing file
// is replaced. The stream is a temporary, so the text is flushed and the file closed before the
// function returns.
void writeLayoutFile(std::string const& path, std::string const& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Builds the smallest profile that maps the fixture's clip list to a document. The uri is inserted
// without escaping, so it must not contain quotes, ampersands or angle brackets.
std::string mediaProfileMappingList(std::string const& xmlUri)
{
    return R"(<MediaProfile xmlns="http://xmlns.vorn.com/pro/metadata/mediaprofile"><Contents>
<Material uri="/Edit/E0001E01.SMI" type="SMIL"><RelevantInfo uri=")" +
           xmlUri + R"(" type="XML"/></Material></Contents></MediaProfile>)";
}

// Turns each listed file into one string, its relative path and its numeric type, such as
// "/Clip/C0001.MXF 0". The order of the source is kept, so a comparison with the result checks the
// order too.
std::vector<std::string> listedClipsAndTypes(MXFFileSource& source)
{
    std::vector<std::string> paths;
    for (std::shared_ptr<LumoMediaObject> const& clip : source.files())
        paths.push_back(clip->relativePath().value_or("(none)") + " " + std::to_string(clip->type()));
    return paths;
}

} // namespace

TEST(DiscLayoutSource, NameRulesDeriveTheDocumentAndProxyOfAClip)
{
    struct Case {
        char const* path;
        // A plain function pointer is enough because the rules are static: they work on the text
        // of the path alone, and none of these paths has to exist.
        std::string (*rule)(std::string const&);
        char const* expected;
    };
    // The clip rules append M01 or S01 to the base name, and the proxy rule also swaps the Clip
    // folder for Sub. The list rule first drops the last three characters: E0001E01 becomes E0001,
    // then E0001M01. A name of exactly three characters, such as ABC, therefore leaves only M01.
    Case const cases[] = {
        {"/d/Clip/C0001.MXF", MXFOmbraFileSource::xmlPathFromClipPathRule, "/d/Clip/C0001M01.XML"},
        {"/d/Clip/C0001.MXF", MXFOmbraFileSource::proxyPathFromClipPathRule, "/d/Sub/C0001S01.MXF"},
        {"/d/Edit/E0001E01.SMI", MXFOmbraFileSource::xmlPathFromClipListPathRule, "/d/Edit/E0001M01.XML"},
        // At most two characters: both kept.
        {"/d/Edit/AB.SMI", MXFOmbraFileSource::xmlPathFromClipListPathRule, "/d/Edit/ABM01.XML"},
        {"/d/Edit/ABC.SMI", MXFOmbraFileSource::xmlPathFromClipListPathRule, "/d/Edit/M01.XML"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.rule(c.path), c.expected) << c.path;
}

TEST(DiscLayoutSource, ALayoutHasClipAndSubFoldersFoundIgnoringCase)
{
    TemporaryFolder const folder;
    struct Case {
        // Also the name of the folder made for the case, so it must be unique and usable as a file
        // name. The checks after the loop reuse some of these folders.
        char const* name;
        std::vector<char const*> folders;
        char const* chosen;   // below the case's folder
        bool layout;
        char const* root;     // below the case's folder
        char const* shownName;
    };
    // Both Clip and Sub must be folders; Edit is not required. Choosing the Clip folder itself
    // also counts when Sub lies beside it: the root is then its parent, while the shown name stays
    // that of the chosen folder.
    Case const cases[] = {
        {"layout", {"Clip", "Sub", "Edit"}, "", true, "", "layout"},
        {"chosen clip", {"Clip", "Sub"}, "/Clip", true, "", "Clip"},
        {"other case", {"CLIP", "sub"}, "", true, "", "other case"},
        {"chosen upper clip", {"CLIP", "sub"}, "/CLIP", true, "", "CLIP"},
        {"no sub", {"Clip", "Edit"}, "", false, "", ""},
        {"chosen clip without sub", {"Clip"}, "/Clip", false, "", ""},
        {"sub a file", {"Clip"}, "", false, "", ""},
        {"plain", {"Other"}, "", false, "", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const base = folder.path() + "/" + c.name;
        for (char const* inner : c.folders)
            fs::create_directories(base + "/" + inner);
        // Selected by the name of the row, so renaming the row means changing this text as well.
        // It puts a regular file where the layout needs a folder.
        if (std::string(c.name) == "sub a file")
            writeLayoutFile(base + "/Sub", "not a folder");
        // Marker values show that a refused folder leaves both output arguments as they were,
        // rather than clearing them.
        std::string name = "untouched";
        std::string root = "untouched";
        ASSERT_EQ(MXFOmbraFileSource::looksLikeOmbra(base + c.chosen, name, root), c.layout);
        EXPECT_EQ(root, c.layout ? base + c.root : "untouched");
        EXPECT_EQ(name, c.layout ? c.shownName : "untouched");
    }
    // The folder fabricator makes a layout's source at its root, named as chosen.
    LumoSourceFabricator::Sources const sources =
        LumoFileSourceFabricator().sourcesForURL("file://" + folder.path() + "/chosen%20clip/Clip");
    // The URL names the Clip folder left by the "chosen clip" case, with its space written as %20.
    // The source must come out with the decoded path of the parent.
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_NE(dynamic_cast<MXFOmbraFileSource*>(sources.front().get()), nullptr);
    EXPECT_EQ(sources.front()->displayName(), "Clip");
    EXPECT_EQ(sources.front()->pathNoValidate(), folder.path() + "/chosen clip");
    LumoSourceFabricator::Sources const plain =
        LumoFileSourceFabricator().sourcesForURL("file://" + folder.path() + "/no%20sub");
    ASSERT_EQ(plain.size(), 1u);
    // A folder without the layout still yields one source, just not of the disc-layout class.
    EXPECT_EQ(dynamic_cast<MXFOmbraFileSource*>(plain.front().get()), nullptr);
    // Names of the layout found in the case the medium has.
    MXFOmbraFileSource const upper("upper", folder.path() + "/other case");
    EXPECT_EQ(upper.pathToClipDirectory(), folder.path() + "/other case/CLIP");
    EXPECT_EQ(upper.pathToSubDirectory(), folder.path() + "/other case/sub");
    // The static rule would write Sub; the member uses the folder name found on disk, here the
    // lower-case sub.
    EXPECT_EQ(upper.proxyPathFromClipPath(folder.path() + "/other case/CLIP/C0001.MXF"),
              folder.path() + "/other case/sub/C0001S01.MXF");
}

TEST(DiscLayoutSource, TheMediaProfilesDocumentOfAListIsUsedOnlyInsideTheDisc)
{
    TemporaryFolder const folder;
    std::string const disc = folder.path() + "/disc";
    std::string const list = disc + "/Edit/E0001E01.SMI";
    writeLayoutFile(list, "");
    writeLayoutFile(disc + "/Edit/E0001M01.XML", "<rule/>");
    writeLayoutFile(disc + "/Edit/OTHER.XML", "<mapped/>");
    writeLayoutFile(disc + "/General/INNER.XML", "<inner/>");
    writeLayoutFile(folder.path() + "/outside.XML", "<outside/>");
    // By its name the link lies in the disc, but its target does not. A check of the path text
    // alone would accept it.
    fs::create_symlink(folder.path() + "/outside.XML", disc + "/Edit/LINK.XML");
    fs::create_directories(disc + "/Clip");
    fs::create_directories(disc + "/Sub");
    // The document that the name rule gives for the list. It exists on disk, and every case whose
    // mapping is refused or can't be read falls back to it.
    std::string const rule = disc + "/Edit/E0001M01.XML";
    struct Case {
        char const* name;
        std::optional<std::string> mediapro;  // nothing: a folder of that name
        bool parsed;
        std::string expected;
    };
    // A leading slash in a uri means the root of the disc, so /General/INNER.XML is looked up
    // below the disc folder. A match found ignoring case is returned as spelled on disk. A path
    // with ".." is refused even when it would end inside the disc, as "climbing inside" shows, and
    // a mapping to a missing file or to a folder is refused too.
    Case const cases[] = {
        {"mapped", mediaProfileMappingList("/Edit/OTHER.XML"), true, disc + "/Edit/OTHER.XML"},
        {"mapped elsewhere inside", mediaProfileMappingList("/General/INNER.XML"), true, disc + "/General/INNER.XML"},
        {"mapped ignoring case", mediaProfileMappingList("/edit/other.xml"), true, disc + "/Edit/OTHER.XML"},
        {"climbing out", mediaProfileMappingList("../../outside.XML"), true, rule},
        {"climbing inside", mediaProfileMappingList("/Edit/../Edit/OTHER.XML"), true, rule},
        {"absolute system file", mediaProfileMappingList("/etc/passwd"), true, rule},
        {"link out of the disc", mediaProfileMappingList("/Edit/LINK.XML"), true, rule},
        {"missing file", mediaProfileMappingList("/Edit/GONE.XML"), true, rule},
        {"a folder", mediaProfileMappingList("/Edit"), true, rule},
        {"unparsable profile", std::string("<MediaProfile><Contents>"), false, rule},
        {"profile that is a folder", std::nullopt, false, rule},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left a file or, in the last one, a folder is needed under the
        // same name. Removal handles both kinds and does nothing when the name is absent.
        fs::remove_all(disc + "/MEDIAPRO.XML");
        if (c.mediapro)
            writeLayoutFile(disc + "/MEDIAPRO.XML", *c.mediapro);
        else
            fs::create_directories(disc + "/MEDIAPRO.XML");
        // A new source each time: the parsed profile is kept by stamp.
        MXFOmbraFileSource const source("disc", disc);
        std::shared_ptr<Foundation::XMLDocument> profile;
        // An unreadable or malformed profile must be reported as a null document, not as an
        // exception, and the path lookup below must still give an answer.
        EXPECT_NO_THROW(profile = source.mediaProXML());
        EXPECT_EQ(profile != nullptr, c.parsed);
        EXPECT_EQ(source.xmlPathFromClipListPath(list), c.expected);
    }
}

// Adds nothing to its base, which supplies the temporary folder and the catalogue; the separate
// name groups the test with the others here.
class DiscLayoutSourceCatalogue : public CatalogueTest {};

TEST_F(DiscLayoutSourceCatalogue, TheFixtureDiscListsItsClipsAndItsListNeverAProxy)
{
    std::string const disc = folder.path() + "/disc";
    makeDiscLayoutFolder(DiscLayoutSpec(), disc);
    // Added as the application adds a folder: made by the factory, in the
    // catalogue, synchronised.
    LumoSourceList added;
    LumoSourceFactory::Sources const sources = LumoSourcesCategory::addSourcesForPath(added, disc, nullptr);
    // Fatal because the next line takes the first element.
    ASSERT_EQ(sources.size(), 1u);
    auto const source = std::dynamic_pointer_cast<MXFOmbraFileSource>(sources.front());
    ASSERT_NE(source, nullptr);
    // Clips come first with type 0, then the list with type 1, and nothing from Sub appears. The
    // checks below rely on this order when they take the front, the back and the elements 0 and 2.
    EXPECT_EQ(listedClipsAndTypes(*source), (std::vector<std::string>{"/Clip/C0001.MXF 0", "/Clip/C0002.MXF 0",
                                                                "/Clip/C0003.MXF 0", "/Edit/E0001E01.SMI 1"}));
    EXPECT_EQ(source->layoutStyle(), 1);
    EXPECT_TRUE(source->hasOnMediaMetadata());

    std::shared_ptr<LumoMediaObject> const clip = source->files().front();
    EXPECT_EQ(clip->physicalXmlPath(), disc + "/Clip/C0001M01.XML");
    EXPECT_EQ(source->proxyPathFromClipPath(clip->pathNoValidate()), disc + "/Sub/C0001S01.MXF");
    EXPECT_FALSE(source->canDeleteClip(*clip));
    EXPECT_FALSE(source->canRenameClip(*clip));
    std::shared_ptr<LumoMediaObject> const list = source->files().back();
    EXPECT_EQ(list->physicalXmlPath(), disc + "/Edit/E0001M01.XML");
    EXPECT_EQ(list->displayType(), "<not localized - Clip List>");

    // The list's references become its subclips once its metadata is in,
    // and resolve to the clips of the disc.
    for (std::shared_ptr<LumoMediaObject> const& each : source->files())
        each->mergeMetadataPackage(each->fetchClipMetadata());
    auto const edits = std::dynamic_pointer_cast<LumoClipListBase>(list);
    ASSERT_NE(edits, nullptr);
    std::optional<std::vector<std::shared_ptr<LumoMediaObject>>> const referenced = edits->clipReferencesAsClips();
    ASSERT_TRUE(referenced.has_value());
    // Shared pointers compare by address, so the references must resolve to the very objects the
    // source lists, not to equal copies. C0002 is absent because the list doesn't use it.
    EXPECT_EQ(*referenced, (std::vector<std::shared_ptr<LumoMediaObject>>{source->files()[0], source->files()[2]}));
    std::vector<std::string> points;
    // Writes an ordinary point as index, first frame and last frame, and the whole-clip entry as
    // its enabled state, so one comparison covers them all.
    for (std::shared_ptr<LumoSubclip> const& point : list->properties()->inOutPoints())
        points.push_back(point->wholeClipAsBool() ? std::string("whole ") + (point->enabledAsBool() ? "on" : "off")
                                                  : std::to_string(point->indexAsInt()) + " " +
                                                        std::to_string(point->frameInAsLongLong()) + "-" +
                                                        std::to_string(point->frameOutAsLongLong()));
    // Both ends are inclusive here, unlike the exclusive clipEnd in the list: 0 to 60 becomes
    // 0-59, and 10 to 55 becomes 10-54. The whole-clip entry stays last and is switched off.
    EXPECT_EQ(points, (std::vector<std::string>{"1 0-59", "2 10-54", "whole off"}));
    // The whole list is imported only through its references.
    std::shared_ptr<LumoSubclip> const whole = list->properties()->inOutPoints().back();
    EXPECT_TRUE(whole->inhibitEnablingAsBool());
    // Merged again, the points stay: only a lone whole-clip entry is replaced.
    list->mergeMetadataPackage(list->fetchClipMetadata());
    EXPECT_EQ(list->properties()->inOutPoints().size(), 3u);
    // The list takes its channel count from its first referenced clip, and counts as supported as
    // soon as one of its two referenced clips is.
    EXPECT_EQ(edits->channelCount(), source->files()[0]->channelCount());
    EXPECT_EQ(edits->isSupported(), source->files()[0]->isSupported() || source->files()[2]->isSupported());

    // The source information read through the layout's name.
    EXPECT_EQ(source->pathToDiscMetaXML(), disc + "/DISCMETA.XML");
    // Reads the document directly, without going through the source, so a failure here separates a
    // reading problem from one in the background delivery checked below.
    Foundation::Dictionary const discMeta = LumoOmbraSourceInfoWorkItem::readDiscMeta(*source->pathToDiscMetaXML());
    EXPECT_EQ(Foundation::valueForKey(discMeta, "SourceAsciiTitle"), Foundation::Value("Harbour rushes"));

    // The synchronisation asked for the source information: read on the
    // worker, merged on the main thread.
    auto const title = [&] { return source->displayMetadata().valueForKey("SourceAsciiTitle"); };
    // The main run loop has to turn for the merge to happen. Twenty seconds is only the upper
    // limit: the wait ends once the title is there, and a timeout shows up as a failed comparison
    // below.
    Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::seconds(20),
                                         [&] { return title().has_value(); });
    EXPECT_EQ(title(), Foundation::Value("Harbour rushes"));
    EXPECT_EQ(source->displayMetadata().valueForKey("SourceDescription"),
              Foundation::Value("Pier, harbour and gulls, shot on 14 March."));

    // At the next launch the catalogue gives a disc-layout source again.
    LumoSourceList restored;
    // Starts from an empty list, so what it holds afterwards comes from the catalogue filled when
    // the disc was added.
    LumoPersistentSourcesCategory::restorePersistentSources(restored, nullptr);
    ASSERT_EQ(restored.sources.size(), 1u);
    EXPECT_NE(dynamic_cast<MXFOmbraFileSource*>(restored.sources.front().get()), nullptr);
    EXPECT_EQ(restored.sources.front()->pathNoValidate(), disc);
}
