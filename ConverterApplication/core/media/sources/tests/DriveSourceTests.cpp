// Discs that a drive shows as a volume in its file-access mode, and the
// drive layout read through the disc library: the fixture discs shown as
// mounted volumes of their kind by FakeMounts.
#include "ConverterApplication/TestSupport/MediaFolders.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/clips/MXFFileMetadata.h"
#include "ConverterApplication/core/media/movies/LumoMovieImporter.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/actions/LumoSourcesCategory.h"
#include "ConverterApplication/core/media/sources/LumoSourceDisplayMetadata.h"
#include "ConverterApplication/core/media/sources/LumoSourceFactory.h"
#include "ConverterApplication/core/media/sources/LumoXmlAccessors.h"
#include "ConverterApplication/core/media/sources/MXFOmbraLyrnSource.h"
#include "ConverterApplication/core/media/sources/MXFZentFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoClipWorkItems.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterLibrary/LumoConverterFactory.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Devices/TestSupport/FakeMounts.h"
#include "Foundation/InstallLayout.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "Foundation/UserDefaults.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "QuickTime/Handles.h"
#include "QuickTime/Kit.h"
#include "QuickTime/MovieFile.h"
#include "ZentSDK/API/ZentStream.h"
#include "ZentSDK/API/ZentVolume.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Devices::Testing::FakeMounts;

// Describes a mounted volume for FakeMounts. The type steers which source class is made, as the
// cases of the first test show, and the device is what stays the same when a volume turns up under
// another folder.
Devices::Testing::FakeVolume driveVolume(std::string const& folder, std::string const& type, std::string const& device)
{
    Devices::Testing::FakeVolume volume;
    volume.folder = folder;
    volume.type = type;
    volume.device = device;
    return volume;
}

void driveWriteFile(std::string const& path, std::string const& text)
{
    fs::create_directories(fs::path(path).parent_path());
    // A stamp of its own each time: the documents are read again by stamp.
    bool const existed = fs::exists(path);
    fs::file_time_type const before = existed ? fs::last_write_time(path) : fs::file_time_type();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // Counted from the old stamp and not from the present time, so that two writes within one tick
    // of the clock still differ: a file stamped t is stamped t + 2 s after the next write and t +
    // 4 s after the one following.
    if (existed)
        fs::last_write_time(path, before + std::chrono::seconds(2));
}

std::string driveReadFile(std::string const& path)
{
    return readFileText(path);
}

// A drive layout's documents and clip folders, without essence.
void driveBareLayout(std::string const& root, bool index = true)
{
    // The index decides how a plain folder is taken: with INDEX.XML it becomes a source of the
    // drive's layout, without it an ordinary folder source.
    fs::create_directories(root + "/MIDUN/CLPR/C0001");
    driveWriteFile(root + "/MIDUN/DISCMETA.XML", "<DiscMeta/>");
    if (index)
        driveWriteFile(root + "/MIDUN/INDEX.XML", "<Index/>");
}

// One line for each clip in the order of files(), so a comparison with the result checks the order
// as well as the names. A clip without a relative path shows as (none) instead of vanishing.
std::string relativePathsOf(MXFFileSource& source)
{
    std::string text;
    for (std::shared_ptr<LumoMediaObject> const& clip : source.files())
        text += clip->relativePath().value_or("(none)") + "\n";
    return text;
}

// Compares the last part of the path and gives the first match, or null when there is none. The
// result shares ownership, so a test can hold a clip across a synchronise and see whether the
// source still uses the same object.
std::shared_ptr<LumoMediaObject> clipWithName(MXFFileSource& source, std::string const& name)
{
    for (std::shared_ptr<LumoMediaObject> const& clip : source.files())
        if (clip->pathNoValidate() && fs::path(*clip->pathNoValidate()).filename() == name)
            return clip;
    return nullptr;
}

} // namespace

// Adds the faked mounts to the catalogue fixture, whose temporary folder and database location the
// tests below use. The mounts are a member, so each test starts with its own.
class DriveSources : public CatalogueTest {
protected:
    FakeMounts mounts;
};

TEST_F(DriveSources, EachVolumeKindHasItsFabricatorAndOpenPanelRule)
{
    std::string const glimmer = folder.path() + "/Glimmer disc", zent = folder.path() + "/zent",
                      udf = folder.path() + "/udf", layout = folder.path() + "/copy",
                      unindexed = folder.path() + "/unindexed";
    for (char const* inner : {"/Clip", "/Sub", "/General"})
        fs::create_directories(glimmer + inner);
    // The drive's folder in another case.
    driveBareLayout(zent);
    fs::rename(zent + "/MIDUN", zent + "/midun");
    fs::create_directories(udf + "/Other");
    driveBareLayout(layout);
    driveBareLayout(unindexed, false);
    mounts.show(driveVolume(glimmer, "glimmer", "/dev/sr1"));
    mounts.show(driveVolume(zent, "udf", "/dev/sr2"));
    mounts.show(driveVolume(udf, "udf", "/dev/sr3"));

    struct Case {
        // One path and all that must follow from it: the three fabricators' scores, the class
        // made, the source's root and the two questions of the open panel. The best score wins, so
        // a disc at 100 beats the plain folder's constant 50. The root may lie above the path:
        // /copy/MIDUN/CLPR gives /copy, while the drive's own midun folder stays the root it was
        // chosen as.
        std::string path;
        int zentScore, ombraScore, folderScore;
        char const* made;
        std::string root;
        bool proMedia, shownInPanel;
    };
    Case const cases[] = {
        {glimmer + "/Clip", 0, 100, 50, "Lyrn", glimmer, true, false},
        {glimmer, 0, 100, 50, "Lyrn", glimmer, true, true},
        {zent, 100, 0, 50, "BareDrive", zent, true, true},
        {zent + "/midun", 100, 0, 50, "BareDrive", zent + "/midun", true, false},
        {udf, 0, 0, 50, "Folder", udf, false, true},
        {layout, 0, 0, 50, "ZentFile", layout, false, true},
        {layout + "/MIDUN", 0, 0, 50, "ZentFile", layout, false, true},
        {layout + "/MIDUN/CLPR", 0, 0, 50, "ZentFile", layout, false, true},
        {unindexed, 0, 0, 50, "Folder", unindexed, false, true},
    };
    LumoZentSourceFabricator zentFabricator;
    LumoOmbraSourceFabricator ombraFabricator;
    LumoFileSourceFabricator folderFabricator;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        std::string const url = LumoExtensions::fileURLString(c.path, true);
        EXPECT_EQ(zentFabricator.scoreForURL(url), c.zentScore);
        EXPECT_EQ(ombraFabricator.scoreForURL(url), c.ombraScore);
        EXPECT_EQ(folderFabricator.scoreForURL(url), c.folderScore);
        LumoSourceFactory::Sources const sources = LumoSourceFactory().sourcesForURL(url);
        ASSERT_EQ(sources.size(), 1u);
        MXFFileSource& source = *sources.front();
        // typeid compares the exact class. A dynamic_cast to MXFFileSource would succeed for each
        // of these sources and could not tell a plain folder from a disc.
        std::string const made = typeid(source) == typeid(MXFOmbraLyrnSource)       ? "Lyrn"
                                 : typeid(source) == typeid(MXFZentBareDriveSource) ? "BareDrive"
                                 : typeid(source) == typeid(MXFZentFileSource)      ? "ZentFile"
                                 : typeid(source) == typeid(MXFFileSource)          ? "Folder"
                                                                                    : "other";
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(source.pathNoValidate(), c.root);
        // Being online is demanded of the two volume classes; for the folder classes the
        // expectation holds either way.
        EXPECT_EQ(source.isOnline() || made == "Folder" || made == "ZentFile", true);
        EXPECT_EQ(LumoSourceFactory::volumeContainsProMedia(c.path), c.proMedia);
        EXPECT_EQ(LumoSourceFactory::sharedFactory().showFilenameInOpenPanel(c.path), c.shownInPanel);
    }

    // Restoring offline by medium code; folders come from their stored path.
    LumoSourceFactory factory;
    // The codes are those the sources give as their discType: 1 for the file-access disc and 3 for
    // the drive. Code 2 restores nothing.
    EXPECT_EQ(typeid(*factory.sourceForType(1)), typeid(MXFOmbraLyrnSource));
    EXPECT_EQ(typeid(*factory.sourceForType(3)), typeid(MXFZentBareDriveSource));
    EXPECT_EQ(factory.sourceForType(2), nullptr);

    // The same drive in its other mode keeps the source's id, only between
    // these two classes.
    MXFOmbraLyrnSource lyrn(glimmer);
    lyrn.setPersistentSourceID(42);
    // Morphing makes a new object of the other class over the given path and carries the id, here
    // 42, across. It is done in both directions, since a drive can change its mode either way.
    std::shared_ptr<MXFFileSource> const morphed = factory.morphSource(lyrn, typeid(MXFZentBareDriveSource), zent);
    ASSERT_NE(morphed, nullptr);
    EXPECT_EQ(typeid(*morphed), typeid(MXFZentBareDriveSource));
    EXPECT_EQ(morphed->persistentSourceID(), 42);
    std::shared_ptr<MXFFileSource> const back = factory.morphSource(*morphed, typeid(MXFOmbraLyrnSource), glimmer);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(typeid(*back), typeid(MXFOmbraLyrnSource));
    EXPECT_EQ(back->persistentSourceID(), 42);
    // Two refusals: a source of a third class is not morphed even to a valid target, and a source
    // is not morphed to the class it already has.
    MXFOmbraFileSource const copy("copy", glimmer);
    EXPECT_EQ(factory.morphSource(copy, typeid(MXFZentBareDriveSource), zent), nullptr);
    EXPECT_EQ(factory.morphSource(lyrn, typeid(MXFOmbraLyrnSource), glimmer), nullptr);
    // A path that gives no source of the target's kind gives nothing.
    EXPECT_EQ(factory.morphSource(lyrn, typeid(MXFZentBareDriveSource), udf), nullptr);
}

// --- the file-access disc -----------------------------------------------------------------------

namespace {

struct LyrnMaterial {
    std::string uri;
    std::string umid;
};

// A media profile of these materials.
std::string lyrnMediaPro(std::vector<LyrnMaterial> const& materials, std::string const& systemKind = "Lyrn Drive")
{
    // The values go into the attributes as they are, so a uri or UMID must hold nothing that XML
    // would need escaped. The materials keep the vector's order, which the source's listing is
    // compared with, and all are of type MXF, the edit list too.
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<MediaProfile xmlns="http://xmlns.vorn.com/pro/metadata/mediaprofile"><Properties><System systemKind=")" +
                       systemKind + R"("/></Properties><Contents>)";
    for (LyrnMaterial const& material : materials)
        text += "<Material uri=\"" + material.uri + "\" type=\"MXF\" umid=\"" + material.umid + "\"/>";
    return text + "</Contents></MediaProfile>";
}

// The fixture's materials: uri and UMID in the profile's order.
std::vector<LyrnMaterial> lyrnMaterialsOf(std::string const& mediaPro)
{
    std::vector<LyrnMaterial> materials;
    // Capture 1 is the uri and capture 2 the UMID. The [^>]* between them keeps a match inside one
    // tag, and the uri has to stand before the UMID there.
    std::regex const material(R"re(<Material uri="([^"]*)"[^>]* umid="([^"]*)")re");
    for (std::sregex_iterator at(mediaPro.begin(), mediaPro.end(), material), end; at != end; ++at)
        materials.push_back({(*at)[1], (*at)[2]});
    return materials;
}

} // namespace

// A disc in file-access mode: the layout is made first, its materials are read from the profile
// just written, and the folder is then shown as a volume of type glimmer. The mount must stand
// before add() is called, because the volume's type makes the factory choose MXFOmbraLyrnSource.
class FileAccessDisc : public DriveSources {
protected:
    FileAccessDisc() : disc(folder.path() + "/disc")
    {
        makeDiscLayoutFolder(DiscLayoutSpec(), disc);
        materials = lyrnMaterialsOf(driveReadFile(disc + "/MEDIAPRO.XML"));
        mounts.show(driveVolume(disc, "glimmer", "/dev/sr1"));
    }

    std::shared_ptr<MXFOmbraLyrnSource> add()
    {
        LumoSourceFactory::Sources const sources = LumoSourcesCategory::addSourcesForPath(list, disc, nullptr);
        EXPECT_EQ(sources.size(), 1u);
        // Null when nothing was added or when the source is of another class, so every caller
        // asserts the result before using it.
        return sources.empty() ? nullptr : std::dynamic_pointer_cast<MXFOmbraLyrnSource>(sources.front());
    }

    std::string const disc;
    std::vector<LyrnMaterial> materials;
    LumoSourceList list;
};

TEST_F(FileAccessDisc, ClipsAreTheMaterialsOfTheMediaProfileKeptInStepWithIt)
{
    ASSERT_EQ(materials.size(), 4u);
    std::shared_ptr<MXFOmbraLyrnSource> const source = add();
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->isOnline());
    EXPECT_EQ(source->discType(), 1);
    EXPECT_EQ(source->sourceDisplayOrder(), 2);
    EXPECT_EQ(relativePathsOf(*source), "/Clip/C0001.MXF\n/Clip/C0002.MXF\n/Clip/C0003.MXF\n/Edit/E0001E01.SMI\n");
    EXPECT_EQ(source->files().back()->type(), 1);
    // The catalogue's key is the disc's reference id, as its document has it.
    std::shared_ptr<Foundation::XMLDocument> const discMeta = source->discMetaXML();
    ASSERT_NE(discMeta, nullptr);
    EXPECT_EQ(source->sourceUniqueIdentifier(), LumoDiscMetaXmlAccessors::discMetaMidunIdRef(*discMeta));
    EXPECT_FALSE(source->sourceUniqueIdentifier().empty());
    // The display order counts from 1: the clip at position 0 answers 1, the edit list at position
    // 3 answers 4.
    for (std::size_t index = 0; index < 4; ++index)
        EXPECT_EQ(source->displayOrderForClip(*source->files()[index]), index + 1);

    // Renamed on the disc, the file keeps its clip and its media row.
    std::shared_ptr<LumoMediaObject> const second = clipWithName(*source, "C0002.MXF");
    ASSERT_NE(second, nullptr);
    // The row's id is kept along with the clip object, because both must survive the rename: the
    // catalogue would otherwise lose what it holds for the clip. An id of 0 would mean that no row
    // had been written.
    std::int64_t const row = second->persistentMediaID();
    ASSERT_NE(row, 0);
    fs::rename(disc + "/Clip/C0002.MXF", disc + "/Clip/HARBOUR.MXF");
    std::vector<LyrnMaterial> renamed = materials;
    // The uri changes and the UMID stays, so the UMID is what ties the material to the known clip.
    // File and profile are both changed before synchronise, which then sees one consistent disc.
    renamed[1].uri = "/Clip/HARBOUR.MXF";
    // Listed twice under one UMID: still one clip.
    renamed.push_back(materials[0]);
    driveWriteFile(disc + "/MEDIAPRO.XML", lyrnMediaPro(renamed));
    source->synchronise();
    EXPECT_EQ(relativePathsOf(*source), "/Clip/C0001.MXF\n/Clip/HARBOUR.MXF\n/Clip/C0003.MXF\n/Edit/E0001E01.SMI\n");
    EXPECT_EQ(clipWithName(*source, "HARBOUR.MXF"), second);
    EXPECT_EQ(sqliteShell(location, "select ID, PATH from MEDIAINFO where ID=" + std::to_string(row) + ";"),
              std::to_string(row) + "|/Clip/HARBOUR.MXF\n");

    // A material gone takes its clip with it.
    driveWriteFile(disc + "/MEDIAPRO.XML", lyrnMediaPro({renamed[0], renamed[1], renamed[3]}));
    source->synchronise();
    EXPECT_EQ(relativePathsOf(*source), "/Clip/C0001.MXF\n/Clip/HARBOUR.MXF\n/Edit/E0001E01.SMI\n");
    EXPECT_EQ(sqliteShell(location, "select count() from MEDIAINFO;"), "3\n");
    // A clip that is not among the source's files has no order, and asking for it raises instead
    // of giving a number.
    EXPECT_THROW(source->displayOrderForClip(LumoMediaObject()), Foundation::Exception);
}

TEST_F(FileAccessDisc, UrisThatLeaveTheDiscGiveNoClipAndMoveNone)
{
    std::string const canary = folder.path() + "/canary.MXF";
    driveWriteFile(canary, "outside");
    fs::create_symlink(canary, disc + "/Clip/LINK.MXF");
    std::shared_ptr<MXFOmbraLyrnSource> const source = add();
    ASSERT_NE(source, nullptr);
    std::string const before = relativePathsOf(*source);
    std::vector<LyrnMaterial> hostile = materials;
    // In turn: climbing out, an absolute path elsewhere, climbing out by way of Clip, a link on
    // the disc that leads outside, a second spelling of a listed clip, and nothing at all.
    char const* const uris[] = {"../../canary.MXF", "/etc/passwd", "Clip/../../canary.MXF", "/Clip/LINK.MXF",
                                "/Clip/./C0001.MXF", ""};
    int serial = 0;
    // The serial gives the six entries the endings 10 to 15. With one UMID for all, the rule of
    // one clip for each UMID would drop five of them, and the test could not tell whether their
    // uris were refused.
    for (char const* uri : uris)
        hostile.push_back({uri, "060a2b340101010501010d4313000000aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" +
                                    std::to_string(10 + serial++)});
    // And a known clip told to move out of the disc stays where it is.
    hostile[0].uri = "../../canary.MXF";
    driveWriteFile(disc + "/MEDIAPRO.XML", lyrnMediaPro(hostile));
    source->synchronise();
    EXPECT_EQ(relativePathsOf(*source), before);
    EXPECT_EQ(driveReadFile(canary), "outside");
    // Nothing was made or removed on the disc either.
    EXPECT_TRUE(fs::exists(disc + "/Clip/C0001.MXF"));
}

TEST_F(FileAccessDisc, AMissingOrEmptyMediaProfileIsNeverWaitedFor)
{
    std::shared_ptr<MXFOmbraLyrnSource> const source = add();
    ASSERT_NE(source, nullptr);
    std::string const before = relativePathsOf(*source);
    std::string const good = driveReadFile(disc + "/MEDIAPRO.XML");

    // Gone: the drive's old firmware, said at once.
    fs::remove(disc + "/MEDIAPRO.XML");
    // A profile that is gone is reported by the call itself, unlike an empty one, for which the
    // source keeps its clips and looks again later.
    EXPECT_EQ(failureOf([&] { source->synchronise(); }),
              "<not localized - The MEDIAPRO.XML file cannot be found. This is most likely due to out of date "
              "firmware on the Ombra device. Please update the firmware to the latest version.>");

    // Empty: looked at once, the last good profile kept, and again by a
    // timer; the failure is told after the fourth look.
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    // Time on this loop moves only when the test advances the clock, so the retries need no real
    // waiting. The main loop is shared with other tests, hence the old clock is kept and put back
    // at the end.
    auto const clock = std::make_shared<Foundation::ManualRunLoopClock>();
    std::shared_ptr<Foundation::RunLoopClock> const previous = loop.clock();
    loop.setClock(clock);
    std::vector<std::string> told;
    // Registered for this source alone; it gathers the failure's text from the notification, so
    // both the number of reports and their wording can be checked.
    Foundation::NotificationCenter::Observation const observation =
        Foundation::NotificationCenter::defaultCenter().addObserver(
            kMXFOmbraLyrnSourceMediaProFailure, source.get(), [&](Foundation::Notification const& notification) {
                told.push_back(Foundation::valueForKey(notification.userInfo, "exception").as<std::string>());
            });
    driveWriteFile(disc + "/MEDIAPRO.XML", "");
    auto const started = std::chrono::steady_clock::now();
    source->synchronise();
    // Ten seconds is less than a single 15 second pause of the retrying reader, so passing means
    // that synchronise did not sleep over the empty file.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(relativePathsOf(*source), before);
    // The synchronise above was look 1. Each turn first checks that nothing has been told, then
    // lets one delay pass and runs the timer, so a report can come from look 4 and no sooner.
    for (int look = 2; look <= 4; ++look) {
        SCOPED_TRACE(look);
        EXPECT_TRUE(told.empty());
        clock->advance(MXFOmbraLyrnSource::MediaProRetryDelay);
        loop.runPending();
    }
    EXPECT_EQ(told, std::vector<std::string>{"The MEDIAPRO.XML file is empty."});
    EXPECT_EQ(relativePathsOf(*source), before);
    // No fifth look by itself; the profile back, all is well again.
    clock->advance(MXFOmbraLyrnSource::MediaProRetryDelay);
    loop.runPending();
    EXPECT_EQ(told.size(), 1u);
    driveWriteFile(disc + "/MEDIAPRO.XML", good);
    source->synchronise();
    EXPECT_EQ(relativePathsOf(*source), before);
    loop.setClock(previous);
}

TEST_F(FileAccessDisc, CapabilitiesFollowTheDiscAndTheMedium)
{
    std::shared_ptr<MXFOmbraLyrnSource> const source = add();
    ASSERT_NE(source, nullptr);
    std::shared_ptr<LumoMediaObject> const clip = source->files().front();
    // Writable, without ALIAS.XML: deleting but no renaming; no test file left.
    fs::remove(disc + "/ALIAS.XML");
    // Setting the same path again makes the source examine the disc anew. The test does so after
    // each change to the disc, since what was found before would otherwise still stand.
    source->setPath(disc);
    EXPECT_TRUE(source->pathIsWritable());
    EXPECT_TRUE(source->canRenameSource());
    EXPECT_TRUE(source->canDeleteClip(*clip));
    EXPECT_FALSE(source->canRenameClip(*clip));
    std::vector<std::string> general;
    // Whether the disc can be written hangs on the General folder, as its removal below shows.
    // Listing it here proves that finding this out leaves no file behind.
    for (fs::directory_entry const& entry : fs::directory_iterator(disc + "/General"))
        general.push_back(entry.path().filename().string());
    EXPECT_EQ(general, std::vector<std::string>{"DISCNOTE.TXT"});
    driveWriteFile(disc + "/ALIAS.XML", "<AliasList/>");
    source->setPath(disc);
    // ALIAS.XML on the disc is what turns on free file names, and with them the renaming of clips
    // that was refused above.
    EXPECT_TRUE(source->arbitraryFilenameMode());
    EXPECT_TRUE(source->canRenameClip(*clip));
    // No "General": nothing is writable, renaming neither.
    fs::remove_all(disc + "/General");
    source->setPath(disc);
    EXPECT_FALSE(source->pathIsWritable());
    EXPECT_FALSE(source->canRenameClip(*clip));
    EXPECT_FALSE(source->canDeleteClip(*clip));
    EXPECT_FALSE(source->canSaveChanges());

    // The tool tip from the disc file system; none when it does not answer.
    EXPECT_EQ(source->sourceToolTip(), "");
    // The three numbers become the codec, the frequency and the channel count: 1, 5, 4 reads as
    // MPEG HD SP, 50i, 4ch. A code without a text becomes Unknown, while the channel count is
    // shown as it is.
    mounts.setGlimmerInfo(disc, 1, 5, 4);
    EXPECT_EQ(source->sourceToolTip(), "MPEG HD SP, 50i, 4ch");
    mounts.setGlimmerInfo(disc, 9, 9, 2);
    EXPECT_EQ(source->sourceToolTip(), "Unknown Codec, Unknown Frequency, 2ch");
    EXPECT_FALSE(source->deviceModelName().empty());
    // The texts' keys stand as they are without a strings table.
    EXPECT_EQ(source->sourceDescription(),
              "<not localized - <not localized - 4 clips> on " + source->deviceModelName() + ">");
    // Kept from the time the disc is in, to be compared with the picture of the same source once
    // it is offline.
    QImage const shown = source->image();

    // Taken out: not available, last, offline, faded, documents dropped.
    source->setIsOnline(false);
    EXPECT_FALSE(source->isAvailable());
    EXPECT_EQ(source->sourceDisplayOrder(), 0);
    EXPECT_EQ(source->sourceDescription(), "<not localized - <not localized - 4 clips>, Offline>");
    EXPECT_EQ(source->sourceToolTip(), "");
    QImage const faded = source->image();
    EXPECT_EQ(faded.size(), QSize(32, 32));
    EXPECT_NE(faded, shown);
    EXPECT_EQ(source->mediaProXML(), nullptr);

    // Back under another mount point of the same device: found again.
    std::string const moved = folder.path() + "/moved";
    // The new folder has to exist while the mount moves to it. It is then removed, so that
    // renaming the disc's folder puts the files under exactly that path.
    fs::create_directory(moved);
    mounts.move(disc, moved);
    fs::remove(moved);
    fs::rename(disc, moved);
    // The volume is recognised by its device, /dev/sr1, under its new folder. recoverPath just
    // answers; the source takes the path with setPath, after which its documents and its clips'
    // paths come from there.
    EXPECT_EQ(source->recoverPath(), moved);
    source->setIsOnline(true);
    source->setPath(moved);
    EXPECT_NE(source->mediaProXML(), nullptr);
    EXPECT_EQ(source->files().front()->pathNoValidate(), moved + "/Clip/C0001.MXF");
    mounts.remove(moved);
    // With the volume no longer mounted anywhere there is no path to give, though the files still
    // lie in the folder.
    EXPECT_EQ(source->recoverPath(), std::nullopt);
}

// --- writing the disc metadata back -------------------------------------------------------------

namespace {

// Sets a default for the length of a scope. The standard defaults are shared by the whole process,
// so the destructor must take the key out again, even when an assertion leaves the test early. It
// removes the value and does not restore an earlier one.
struct DriveDefaultsSetting {
    DriveDefaultsSetting(char const* key, Foundation::Value value) : key_(key)
    {
        Foundation::UserDefaults::standard().setObject(std::move(value), key_);
    }
    ~DriveDefaultsSetting() { Foundation::UserDefaults::standard().removeObject(key_); }
    std::string key_;
};

// Runs a shell command and gives its output, without trailing newlines, then a bar and the exit
// status. A quiet success reads as |0, and a grep -c that finds nothing as 0|1. The text stays
// empty if the pipe cannot be opened.
std::string driveRun(std::string const& command)
{
    std::string text;
    if (FILE* const pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, read);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        text += "|" + std::to_string(WEXITSTATUS(::pclose(pipe)));
    }
    return text;
}

} // namespace

TEST_F(FileAccessDisc, TheDiscMetadataIsWrittenBackWholeOrNotAtAll)
{
    std::shared_ptr<MXFOmbraLyrnSource> const source = add();
    ASSERT_NE(source, nullptr);
    std::string const path = disc + "/DISCMETA.XML";
    std::unique_ptr<Foundation::XMLDocument> const original = Foundation::XMLDocument::parse(driveReadFile(path));
    ASSERT_NE(original, nullptr);
    // The disc starts without a user disc id. The untitled case below rests on this: it expects
    // the placeholder not to be written, which shows as still having no id.
    ASSERT_EQ(LumoDiscMetaXmlAccessors::discMetaUserDiscId(*original), std::nullopt);
    LumoSourceDisplayMetadata& shown = source->displayMetadata();

    using Accessor = std::optional<std::string> (*)(Foundation::XMLDocument const&);
    struct Case {
        char const* name;
        char const* key;
        std::string value;
        Accessor read;
        std::optional<std::string> written;
    };
    // The two sides of the limit for the ASCII title: 63 characters are written as they are, 64
    // leave the ASCII title empty. A title with characters outside ASCII leaves it empty too, and
    // its international form holds the text.
    std::string const longest(63, 'a');
    std::string const tooLong(64, 'a');
    Case const cases[] = {
        {"international title, not ASCII", "SourceInternationalTitle", "Hafen und M\xc3\xb6wen",
         LumoDiscMetaXmlAccessors::discMetaAsciiTitle, ""},
        {"its international form", "SourceInternationalTitle", "Hafen und M\xc3\xb6wen",
         LumoDiscMetaXmlAccessors::discMetaInternationalTitle, "Hafen und M\xc3\xb6wen"},
        {"63 ASCII characters", "SourceInternationalTitle", longest, LumoDiscMetaXmlAccessors::discMetaAsciiTitle,
         longest},
        {"64 ASCII characters", "SourceInternationalTitle", tooLong, LumoDiscMetaXmlAccessors::discMetaAsciiTitle,
         ""},
        {"untitled, where the disc has no id", "SourceUserDiscId", "<not localized - Untitled>",
         LumoDiscMetaXmlAccessors::discMetaUserDiscId, std::nullopt},
        {"a user disc id", "SourceUserDiscId", "Volume 7", LumoDiscMetaXmlAccessors::discMetaUserDiscId, "Volume 7"},
        {"subtitles never", "SourceAsciiSubtitle", "Gulls", LumoDiscMetaXmlAccessors::discMetaAsciiSubtitle,
         LumoDiscMetaXmlAccessors::discMetaAsciiSubtitle(*original)},
        {"international subtitles never", "SourceInternationalSubtitle", "M\xc3\xb6wen",
         LumoDiscMetaXmlAccessors::discMetaInternationalSubtitle,
         LumoDiscMetaXmlAccessors::discMetaInternationalSubtitle(*original)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Edits stay in the display metadata from one case to the next. applyChangesToDiscMeta
        // takes the original as const and gives a new document, so each case starts from the same
        // disc contents.
        shown.setValue(Foundation::Value(c.value), c.key);
        std::unique_ptr<Foundation::XMLDocument> const changed = source->applyChangesToDiscMeta(*original);
        ASSERT_NE(changed, nullptr);
        EXPECT_EQ(c.read(*changed), c.written);
    }

    // Saved: a valid document on the disc with the edits, the flags cleared.
    shown.setValue(Foundation::Value("Harbour"), "SourceInternationalTitle");
    shown.setValue(Foundation::Value("Volume 7"), "SourceUserDiscId");
    // Kept in the catalogue as edits not yet on the disc.
    shown.saveToDatabase(true);
    shown.saveChangesToDatabase(false);
    ASSERT_TRUE(shown.hasMetadataEdits());
    std::string const changedFlag = "select CHANGED from DISCMETADATA where DISCID=" +
                                    std::to_string(source->persistentSourceID()) + ";";
    // The flag is checked as set before the save, so that finding it 0 afterwards proves the save
    // cleared it.
    EXPECT_EQ(sqliteShell(location, changedFlag), "1\n");
    source->saveMetadataChangesToDisc();
    // No output and status 0: xmllint found the saved file well formed. The id is then read by
    // xmllint as well, so the check does not lean on the parser that wrote it.
    EXPECT_EQ(driveRun("xmllint --noout '" + path + "' 2>&1"), "|0");
    EXPECT_EQ(driveRun("xmllint --xpath \"string(//*[local-name()='UserDiscId']/@value)\" '" + path + "'"),
              "Volume 7|0");
    std::unique_ptr<Foundation::XMLDocument> const saved = Foundation::XMLDocument::parse(driveReadFile(path));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(LumoDiscMetaXmlAccessors::discMetaAsciiTitle(*saved), "Harbour");
    EXPECT_EQ(LumoDiscMetaXmlAccessors::discMetaInternationalTitle(*saved), "Harbour");
    // The catalogue knows the disc by this id, so a save that changed or dropped it would make the
    // same disc look like another.
    EXPECT_EQ(LumoDiscMetaXmlAccessors::discMetaMidunIdRef(*saved), LumoDiscMetaXmlAccessors::discMetaMidunIdRef(*original));
    EXPECT_FALSE(shown.hasMetadataEdits());
    EXPECT_EQ(sqliteShell(location, changedFlag), "0\n");

    // Cut short by a full disc: raised, the old document byte for byte, the
    // edits kept, nothing left beside it.
    std::string const before = driveReadFile(path);
    // 2000 characters are far more than the 100 bytes of room the limit below leaves, so the new
    // document cannot be written whole.
    shown.setValue(Foundation::Value(std::string(2000, 'x')), "SourceDescription");
    shown.saveChangesToDatabase(false);
    ASSERT_TRUE(shown.hasMetadataEdits());
    // The file size limit cannot be raised again by an ordinary process, so it is set in a child
    // and the test itself goes on without one. The child works on its own copy of the source; what
    // it does to the disc is seen by both.
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process at the limit. Ignored, it lets the write fail
        // with an error instead, as it would on a full disc.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit const limit{static_cast<rlim_t>(before.size() + 100), static_cast<rlim_t>(before.size() + 100)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child's answer: 0 when the save raised and the edits are still there, 1 when it
        // raised nothing, 2 when it raised but lost the edits. It leaves by _exit, so neither the
        // fixture's teardown nor the process's exit handlers run twice.
        int code = 3;
        try {
            source->saveMetadataChangesToDisc();
            code = 1;
        } catch (std::exception const&) {
            code = shown.hasMetadataEdits() ? 0 : 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(driveReadFile(path), before);
    // No name in the disc's folder holds the word saving: grep counts 0 and therefore ends with
    // status 1.
    EXPECT_EQ(driveRun("ls -A '" + disc + "' | grep -c saving"), "0|1");
}

TEST_F(FileAccessDisc, MetadataThenInformationThenPreviewsInTheProfilesOrder)
{
    struct Held : LumoPreviewWorkItem {
        // A preview item that does no work. With a future it keeps the worker busy until the
        // promise is fulfilled; with a default one, which is not valid, it returns at once.
        Held(std::shared_ptr<LumoMediaObject> clip, std::shared_future<void> hold)
            : LumoPreviewWorkItem(std::move(clip)), hold_(std::move(hold))
        {
        }
        void perform() override
        {
            if (hold_.valid())
                hold_.wait();
        }
        std::shared_future<void> hold_;
    };
    // Previews as the application's own items would be made.
    struct Scheduling : MXFOmbraLyrnSource {
        using MXFOmbraLyrnSource::MXFOmbraLyrnSource;
        std::shared_ptr<LumoWorkItem> createPreviewerForClip(LumoMediaObject& clip) override
        {
            return std::make_shared<Held>(clip.shared_from_this(), std::shared_future<void>());
        }
    };
    auto const source = std::make_shared<Scheduling>(disc);
    // Synchronising must queue nothing by itself here, so that the queue read below is the work of
    // the populateCache calls alone.
    source->setPopulateOnSync(false);
    // The list first in the profile, to show its order is kept.
    std::vector<LyrnMaterial> ordered{materials[3], materials[2], materials[0], materials[1]};
    driveWriteFile(disc + "/MEDIAPRO.XML", lyrnMediaPro(ordered));
    source->synchronise();
    ASSERT_EQ(source->files().size(), 4u);
    std::shared_ptr<LumoConversionWorker> const worker = source->worker();
    std::promise<void> release;
    // Occupies the worker, so nothing behind it is taken while the test reads the queue. The loop
    // below waits until the item stands at index 0.
    worker->scheduleWorkItem(std::make_shared<Held>(source->files().front(), release.get_future().share()));
    while (!worker->workItemAtIndex(0))
        std::this_thread::yield();
    auto const queue = [&] {
        std::string names;
        // Starts at 1 to pass over the holding item and ends at the first index without an item.
        // The kind is asked for by item class, so the test's own preview items count as previews.
        for (long index = 1; std::shared_ptr<LumoWorkItem> const item = worker->workItemAtIndex(index); ++index) {
            auto const info = std::dynamic_pointer_cast<LumoClipInfoWorkItem>(item);
            names += std::string(item->isKindOf(&LumoMetadataWorkItem::itemClass) ? "metadata"
                                 : item->isKindOf(&LumoPreviewWorkItem::itemClass) ? "preview"
                                 : info ? (info->shouldFetchMetadata() ? "info+metadata" : "info")
                                        : "other") +
                     " " + fs::path(item->file()->pathNoValidate().value_or("?")).filename().string() + "\n";
        }
        return names;
    };
    {
        DriveDefaultsSetting const automatic("FetchProxiesAutomatically", Foundation::Value(true));
        source->populateCache();
        // Three passes over the files, each in the profile's order: all metadata, then all
        // information, then the previews. The edit list gets no preview, which makes 4 + 4 + 3 =
        // 11 items.
        EXPECT_EQ(queue(), "metadata E0001E01.SMI\nmetadata C0003.MXF\nmetadata C0001.MXF\nmetadata C0002.MXF\n"
                           "info E0001E01.SMI\ninfo C0003.MXF\ninfo C0001.MXF\ninfo C0002.MXF\n"
                           "preview C0003.MXF\npreview C0001.MXF\npreview C0002.MXF\n");
        // Asked again, nothing is queued twice; selecting a clip adds nothing.
        source->populateCache();
        source->populateCacheForClip(*source->files()[1]);
        // The 11 queued items and the one holding the worker.
        EXPECT_EQ(worker->countWorkItems(), 12);
    }
    // A null class means items of every class. The next round thus starts from an empty queue,
    // while the holding item still keeps the worker from running what is added.
    worker->cancelAllWorkItemsOfClass(nullptr);
    {
        DriveDefaultsSetting const manual("FetchProxiesAutomatically", Foundation::Value(false));
        source->populateCache();
        EXPECT_EQ(queue().find("preview"), std::string::npos) << queue();
    }
    // The queued items are cancelled first and the main loop is served while
    // waiting: a metadata item the worker starts meanwhile waits for it.
    release.set_value();
    source->stopWorkerAndWait();
}

// --- the drive layout through the disc library ---------------------------------------------------

namespace {

// What zentcat writes of the volume's file.
std::string driveVolumeFile(std::string const& drive, std::string const& path, bool canonical = true)
{
    // The output goes to a file beside the drive's folder, so it is no part of the volume being
    // read, and its bytes arrive unchanged. The file is removed once read.
    std::string const out = drive + ".part";
    std::string const command = std::string(ZENTCAT) + (canonical ? " --canonical '" : " '") + drive + "' " + path +
                                " > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string bytes = driveReadFile(out);
    fs::remove(out);
    return bytes;
}

std::string driveAttribute(std::string const& document, std::string const& name)
{
    // Gives the first attribute of this name anywhere in the text, or an empty string when there
    // is none. The name becomes part of the pattern as it stands.
    std::smatch found;
    std::regex const attribute(name + "=\"([^\"]*)\"");
    return std::regex_search(document, found, attribute) ? found[1].str() : std::string();
}

} // namespace

class DriveLayoutSource : public DriveSources {
protected:
    DriveLayoutSource() : drive(folder.path() + "/drive")
    {
        makeDriveLayoutFolder(DiscLayoutSpec(), drive);
        // Hidden folders lie among the clips and the edit lists. The listings expected below do
        // not have them, so taking one for a clip would fail the tests.
        fs::create_directories(drive + "/MIDUN/CLPR/.hidden");
        fs::create_directories(drive + "/MIDUN/EDTR/.hidden");
    }

    // A source over the folder, online, its clips listed.
    std::shared_ptr<MXFZentFileSource> syncedZentSource() const
    {
        auto source = std::make_shared<MXFZentFileSource>("drive", drive);
        // Online first, then synchronised, because the clips are listed from the volume. With
        // populating off no work is queued, so a test using this source has no worker reading the
        // drive beside it.
        source->setIsOnline(true);
        source->setPopulateOnSync(false);
        source->synchronise();
        return source;
    }

    std::string const drive;
    LumoSourceList list;
};

TEST_F(DriveLayoutSource, AFolderHoldingTheLayoutListsTheVolumesClipsReadOnly)
{
    LumoSourceFactory::Sources const sources = LumoSourcesCategory::addSourcesForPath(list, drive, nullptr);
    ASSERT_EQ(sources.size(), 1u);
    auto const source = std::dynamic_pointer_cast<MXFZentFileSource>(sources.front());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->layoutStyle(), 2);
    EXPECT_EQ(relativePathsOf(*source), "/Clip/C0001.MXF\n/Clip/C0002.MXF\n/Clip/C0003.MXF\n/Edit/E0001E01.SMI\n");
    std::shared_ptr<LumoMediaObject> const clip = source->files().front();
    // The path a clip file has in the volume; no such file lies in the folder. What is displayed
    // is the clip's own folder, and the physical path is the video file in it.
    std::string const virtualPath = drive + "/Clip/C0001.MXF";
    EXPECT_EQ(clip->displayPath(), drive + "/MIDUN/CLPR/C0001");
    EXPECT_EQ(clip->physicalPath(), drive + "/MIDUN/CLPR/C0001/C0001V01.MXF");
    EXPECT_EQ(source->files().back()->type(), 1);

    // The data handler's reference: the virtual path in UTF-16.
    std::shared_ptr<QuickTime::QTDataReference> const reference = clip->dataReference();
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->dataRefType(), "zENT");
    // Two bytes for each character of this path and nothing more, so the handle holds neither a
    // length nor a terminator.
    EXPECT_EQ(QuickTime::GetHandleSize(reference->dataRef()), static_cast<QuickTime::Size>(2 * virtualPath.size()));

    // Sizes as the volume makes the files; the listing's times.
    for (std::string const name : {"C0001", "C0002", "C0003"}) {
        SCOPED_TRACE(name);
        std::shared_ptr<LumoMediaObject> const each = clipWithName(*source, name + ".MXF");
        ASSERT_NE(each, nullptr);
        Foundation::Dictionary const properties = source->fetchFilePropertiesForClip(*each);
        // Compared with the bytes the tool really writes for the clip, since the size must be that
        // of the synthesized file and not of the essence in the folder.
        EXPECT_EQ(Foundation::valueForKey(properties, "MXFClipDisplaySize").integerValue(),
                  static_cast<std::int64_t>(driveVolumeFile(drive, "/Clip/" + name + ".MXF").size()));
        EXPECT_TRUE(Foundation::valueForKey(properties, "MXFFileModificationDate").is<Foundation::Date>());
        EXPECT_TRUE(Foundation::valueForKey(properties, "MXFFileCreationDate").is<Foundation::Date>());
        EXPECT_TRUE(source->clipExistsOnDisc(*each));
        // Its proxy from its own folder.
        EXPECT_EQ(source->proxyPathFromClipPath(each->pathNoValidate()),
                  drive + "/MIDUN/CLPR/" + name + "/" + name + "S01.MXF");
        EXPECT_TRUE(source->canImportClip(*each, 2));
    }

    // The importer reads what the toolkit reads of the synthesized file.
    std::string const copy = folder.path() + "/C0001.MXF";
    // Written out as an ordinary file, so the toolkit can open it directly and serve as the
    // measure for the importer that reads through the volume.
    driveWriteFile(copy, driveVolumeFile(drive, "/Clip/C0001.MXF"));
    std::shared_ptr<PaldMXF> imported = source->createMediaImporter(virtualPath);
    std::shared_ptr<PaldMXF> const direct = PaldObjCAPI::createWithFile(copy);
    ASSERT_NE(imported, nullptr);
    ASSERT_NE(direct, nullptr);
    // Checked on its own, because two durations of 0 would also be equal.
    EXPECT_GT(imported->duration(), 0);
    EXPECT_EQ(imported->duration(), direct->duration());
    EXPECT_EQ(imported->userMetadata(), direct->userMetadata());

    // Metadata from the volume's document of the clip.
    LumoMetadataPackage const package = clip->fetchClipMetadata();
    EXPECT_TRUE(package.mxfMetadata.has_value());

    // Read-only.
    EXPECT_FALSE(source->canDeleteClip(*clip));
    EXPECT_FALSE(source->canRenameClip(*clip));
    EXPECT_FALSE(source->canSaveChanges());
    EXPECT_FALSE(source->canRenameSource());
    // Here a refused rename gives back the name it was asked for, so the answer alone does not
    // tell. That the clip's path is unchanged is what shows the refusal.
    EXPECT_EQ(source->renameClip(*clip, "Other.MXF"), "Other.MXF");
    EXPECT_EQ(clip->pathNoValidate(), virtualPath);

    // Offline, the volume is let go (once the importer's stream is too).
    std::weak_ptr<ZentVolume> const volume = source->zentVolume();
    imported.reset();
    EXPECT_EQ(MXFZentFileSourceExtensions::zentVolume(*clip), volume.lock());
    source->setIsOnline(false);
    EXPECT_TRUE(volume.expired());
}

TEST_F(DriveLayoutSource, AClipTheVolumeCannotMakeHasNoMetadataAndAGoneOneIsAbsent)
{
    // The library makes no clip file without the clip's metadata document.
    fs::remove(drive + "/MIDUN/CLPR/C0002/C0002M01.XML");
    auto const source = syncedZentSource();
    std::shared_ptr<LumoMediaObject> const clip = clipWithName(*source, "C0002.MXF");
    ASSERT_NE(clip, nullptr);
    LumoMetadataPackage package;
    // A clip without a readable file gives an empty package and does not raise, so one broken clip
    // need not stop the work on the others.
    EXPECT_NO_THROW(package = clip->fetchClipMetadata());
    EXPECT_FALSE(package.mxfMetadata.has_value());
    // A clip whose folder is gone counts as absent.
    fs::remove_all(drive + "/MIDUN/CLPR/C0003");
    // A new source, so the listing is made from the changed folder with nothing remembered of
    // C0003.
    auto const later = syncedZentSource();
    EXPECT_EQ(relativePathsOf(*later), "/Clip/C0001.MXF\n/Clip/C0002.MXF\n/Edit/E0001E01.SMI\n");
    EXPECT_FALSE(later->clipExistsOnDisc(LumoMediaObject(drive + "/Clip/C0003.MXF")));
}

// A clip's metadata must name its essence format, which picks how it
// converts: a document that names its video codec gives it, and one without
// a video format (as a disc's may be written) leaves it to the clip's own
// header, read as a disc folder's clip is. Without it the clip was refused
// for import as one no codec reads.
TEST_F(DriveLayoutSource, AClipsMetadataNamesItsEssenceFormatWithOrWithoutItsDocuments)
{
    std::string const document = drive + "/MIDUN/CLPR/C0001/C0001M01.XML";
    std::string const written = driveReadFile(document);
    std::string const videoFormat = "\t<VideoFormat>\n\t\t<VideoFrame videoCodec=\"MPEG2HD25_1440_1080_MP@HL\" "
                                    "formatFps=\"29.97p\"/>\n\t</VideoFormat>\n";
    // The place for the video format, directly behind the packet table. It is asserted because
    // inserting at a position that was not found would go wrong.
    std::size_t const after = written.find("</KlvPacketTable>\n");
    ASSERT_NE(after, std::string::npos);
    struct Case {
        char const* what;
        bool namesTheCodec;
    } const cases[] = {
        {"the document without a video format", false},
        {"the document naming the video codec", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = written;
        if (c.namesTheCodec)
            text.insert(after + std::string("</KlvPacketTable>\n").size(), videoFormat);
        // Each round writes from the text read at the start, so the codec added in one round is
        // not carried into another.
        driveWriteFile(document, text);
        auto const source = syncedZentSource();
        std::shared_ptr<LumoMediaObject> const clip = clipWithName(*source, "C0001.MXF");
        ASSERT_NE(clip, nullptr);
        LumoMetadataPackage const package = clip->fetchClipMetadata();
        ASSERT_TRUE(package.mxfMetadata.has_value());
        // The same format has to come out on both ways, from the document when it names the codec
        // and from the clip's header when it does not. The converter factory is then asked, since
        // it picks the converter by this metadata.
        EXPECT_EQ(Foundation::valueForKey(*package.mxfMetadata, "EssenceFormat").integerValue(), 2);
        EXPECT_NE(LumoConverterFactory::createWithMetadata(*package.mxfMetadata), nullptr);
        if (c.namesTheCodec) {
            std::optional<LumoMetadataPackage> const fromDocument = MXFFileMetadata::fetchMetadataForXMLPath(document);
            ASSERT_TRUE(fromDocument.has_value());
            // With the codec named, the package equals what the document alone gives. In the other
            // case it equals what a read of the synthesized file gives, which shows which of the
            // two sources was used.
            EXPECT_EQ(package.mxfMetadata, fromDocument->mxfMetadata);
        } else {
            std::string const copy = folder.path() + "/C0001.MXF";
            driveWriteFile(copy, driveVolumeFile(drive, "/Clip/C0001.MXF"));
            EXPECT_EQ(package.mxfMetadata, MXFFileMetadata::fetchMetadataForPath(copy).mxfMetadata);
        }
    }
}

// A virtual clip's full-resolution movie: imported through Zentvalve, its
// "zENT" references written into a movie file that plays in qtplay with the
// pictures ffmpeg decodes from the synthesized clip file: a D-10 clip and
// a DV one.
TEST_F(DriveLayoutSource, AVirtualClipsFullResolutionMoviePlaysThroughZentvalve)
{
    auto const source = syncedZentSource();
    for (std::string const name : {"C0002", "C0003"}) {
        SCOPED_TRACE(name);
        std::shared_ptr<LumoMediaObject> const clip = clipWithName(*source, name + ".MXF");
        ASSERT_NE(clip, nullptr);
        QuickTime::Movie const movie = LumoMovieImporter::importMovieFromFile(*clip);
        std::string const written = folder.path() + "/" + name + ".mov";
        int const file = ::open(written.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        // The movie file receives references to the clip and not its pictures, so the drive's
        // folder must still be there when the player opens it.
        EXPECT_EQ(QuickTime::PutMovieIntoDataFork64(movie, file, 0, 0), QuickTime::noErr);
        ::close(file);
        QuickTime::DisposeMovie(movie);

        std::string const copy = folder.path() + "/" + name + ".MXF";
        driveWriteFile(copy, driveVolumeFile(drive, "/Clip/" + name + ".MXF"));
        std::vector<std::string> const expected = decodedPictureHashes(copy);
        // Without this, a decoder that gives no pictures and a player that shows none would agree.
        ASSERT_FALSE(expected.empty());
        CommandOutput const played = runCommand(std::string(QTPLAY_PROGRAM) + " --components '" +
                                                Foundation::InstallLayout::componentsFolder() + "' '" + written +
                                                "' --md5 --until-end");
        ASSERT_EQ(played.status, 0) << played.text;
        std::vector<std::string> shown;
        // The player's picture lines have three fields split by tabs, the last being the hash.
        // Lines of any other shape are passed over.
        for (std::string const& line : played.lines)
            if (std::vector<std::string> const fields = splitText(line, '\t'); fields.size() == 3)
                shown.push_back(fields[2]);
        EXPECT_EQ(shown, expected) << played.text;
    }
}

TEST_F(DriveLayoutSource, ADiscInADriveListsTheGeneratedProfilesMaterials)
{
    mounts.show(driveVolume(drive, "udf", "/dev/sr4"));
    // Every clip's and the list's work succeeds (a failure would hold the
    // worker until the user goes on).
    std::string failed;
    // A null sender means failures of every worker are heard, which is why the handler sorts them
    // by the clip's path.
    Foundation::NotificationCenter::Observation const failing =
        Foundation::NotificationCenter::defaultCenter().addObserver(
            kLumoConversionWorkerWorkItemFailed, nullptr, [&](Foundation::Notification const& notification) {
                auto const item = std::any_cast<std::shared_ptr<LumoWorkItem>>(notification.payload);
                // This drive's items only, not those of a source of another test.
                std::optional<std::string> const path = item->file() ? item->file()->pathNoValidate() : std::nullopt;
                // The slash after the folder keeps a sibling whose name merely begins the same
                // from matching. An item without a file or path cannot be placed and is left out.
                if (!path || path->rfind(drive + "/", 0) != 0)
                    return;
                failed += item->workItemDescription().value_or("?") + ": " +
                          (item->exception() ? item->exception()->reason() : "") + "\n";
            });
    LumoSourceFactory::Sources const sources = LumoSourcesCategory::addSourcesForPath(list, drive, nullptr);
    ASSERT_EQ(sources.size(), 1u);
    auto const source = std::dynamic_pointer_cast<MXFZentBareDriveSource>(sources.front());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->discType(), 3);
    EXPECT_EQ(relativePathsOf(*source), "/Clip/C0001.MXF\n/Clip/C0002.MXF\n/Clip/C0003.MXF\n/Edit/E0001E01.SMI\n");
    std::string const mediaPro = driveVolumeFile(drive, "/MEDIAPRO.XML", false);
    EXPECT_EQ(source->deviceMediaId(), driveAttribute(mediaPro, "mediaId"));
    // A drive is known by its media id from the generated profile, where a disc in file-access
    // mode is known by the reference id in its disc metadata.
    EXPECT_EQ(source->sourceUniqueIdentifier(), driveAttribute(mediaPro, "mediaId"));
    EXPECT_EQ(source->deviceModelName(), "TRX-Q9 ver.1.00");
    EXPECT_EQ(source->deviceVolumeName(), "<not localized - Untitled>");
    std::shared_ptr<LumoMediaObject> const clip = source->files().front();
    EXPECT_EQ(clip->displayPath(), drive + "/MIDUN/CLPR/C0001");
    // On this class a refused rename gives nothing, unlike the folder source above, which gives
    // back the name it was asked for.
    EXPECT_EQ(source->renameClip(*clip, "Other"), std::nullopt);
    EXPECT_EQ(source->renameSource("Other"), std::nullopt);
    EXPECT_FALSE(source->canRenameClip(*clip));
    EXPECT_FALSE(source->canDeleteClip(*clip));
    EXPECT_FALSE(source->canSaveChanges());
    EXPECT_TRUE(source->clipExistsOnDisc(*clip));
    EXPECT_GT(Foundation::valueForKey(source->fetchFilePropertiesForClip(*clip), "MXFClipDisplaySize").integerValue(),
              0);
    // The worker's last item may end without waking the main loop, so the
    // wait looks again every few milliseconds.
    auto const idle = [&] { return source->countWorkItems() == 0 || source->worker()->suspended(); };
    // Runs the main loop in slices of 10 ms until the work is done or 60 seconds are over. Passing
    // the deadline is not an error here; the count checked below is what fails then.
    for (auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !idle() && std::chrono::steady_clock::now() < deadline;)
        Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(10), idle);
    EXPECT_EQ(failed, "");
    EXPECT_EQ(source->countWorkItems(), 0);
}

TEST_F(DriveLayoutSource, AWorkerReadingAClipOutlivesTheSourceGoingOffline)
{
    auto const source = syncedZentSource();
    std::shared_ptr<LumoMediaObject> const clip = source->files().front();
    std::shared_ptr<ZentVolume> const volume = MXFZentFileSourceExtensions::zentVolume(*clip);
    ASSERT_NE(volume, nullptr);
    // The stream is opened while the source is online. From then on the test's own volume and
    // stream pointers have to carry the reading, whatever the source lets go.
    std::shared_ptr<ZentStream> const stream = volume->streamWithVirtualClip(*clip->pathNoValidate());
    std::atomic<long long> read{0};
    std::thread reader([&] {
        // Reads 64 KiB at a time until the stream gives 0 or an error. An error would end the loop
        // early and show as too few bytes in the total.
        std::vector<char> buffer(1 << 16);
        for (long long got; (got = stream->read(buffer.data(), static_cast<long long>(buffer.size()))) > 0;)
            read += got;
    });
    // Lists the clips and drops the volume three times while the other thread may still be reading
    // from it.
    for (int round = 0; round < 3; ++round) {
        source->synchronise();
        source->setIsOnline(false);
        source->setIsOnline(true);
    }
    reader.join();
    // Compared after the join, when the total is final. Equal to the size of the whole clip file,
    // it proves that no read was cut short.
    EXPECT_EQ(read.load(), static_cast<long long>(driveVolumeFile(drive, "/Clip/C0001.MXF").size()));
}

TEST_F(DriveLayoutSource, TheSameDiscSeenTheOtherWayReplacesItsListedSource)
{
    // One folder that is both: the file-access disc's files and the drive's
    // own layout, with the same disc id.
    std::string const both = folder.path() + "/both";
    makeDiscLayoutFolder(DiscLayoutSpec(), both);
    makeDriveLayoutFolder(DiscLayoutSpec(), both);
    std::string const plain = folder.path() + "/plain";
    fs::create_directories(plain);
    // A second, unrelated source in the list. A size of 2 later on then means that the disc's
    // source was replaced, while one more entry would mean it was added beside the old one.
    LumoSourcesCategory::addSourcesForPath(list, plain, nullptr);
    // Shows the same folder on the same device as a volume of another type and adds it again, as
    // when a drive is switched over. The earlier mount is taken away first, so there is one answer
    // for the folder.
    auto const shownAs = [&](char const* type) {
        mounts.remove(both);
        mounts.show(driveVolume(both, type, "/dev/sr5"));
        LumoSourceFactory::Sources const sources = LumoSourcesCategory::addSourcesForPath(list, both, nullptr);
        EXPECT_EQ(sources.size(), 1u);
        return sources.empty() ? nullptr : sources.front();
    };
    std::shared_ptr<MXFFileSource> const lyrn = shownAs("glimmer");
    ASSERT_NE(lyrn, nullptr);
    EXPECT_EQ(typeid(*lyrn), typeid(MXFOmbraLyrnSource));
    std::int64_t const id = lyrn->persistentSourceID();
    std::string const rows = "select TYPE, ISOMBRASTRUCTURE from DISCID join DISCINFO on DISCINFO.DISCID=DISCID.ID "
                             "where DISCID.ID=" + std::to_string(id) + ";";
    // The medium's code, then the kind of structure: 1|1 for the file-access disc and 3|2 for the
    // drive's layout. The join is by the disc's id, so the same row has to change with the mode.
    EXPECT_EQ(sqliteShell(location, rows), "1|1\n");
    // Twice there and back, since the second round starts from a source that was itself made by a
    // replacement.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Hides the fixture's folder of the same name within the loop; from here on drive is the
        // source.
        std::shared_ptr<MXFFileSource> const drive = shownAs("udf");
        ASSERT_NE(drive, nullptr);
        EXPECT_EQ(typeid(*drive), typeid(MXFZentBareDriveSource));
        EXPECT_EQ(drive->persistentSourceID(), id);
        EXPECT_EQ(list.sources.size(), 2u);
        // The list must hold the very object that was returned, not just one of the right class.
        EXPECT_NE(std::find(list.sources.begin(), list.sources.end(), drive), list.sources.end());
        EXPECT_EQ(sqliteShell(location, rows), "3|2\n");
        EXPECT_EQ(relativePathsOf(*drive), "/Clip/C0001.MXF\n/Clip/C0002.MXF\n/Clip/C0003.MXF\n/Edit/E0001E01.SMI\n");
        std::shared_ptr<MXFFileSource> const disc = shownAs("glimmer");
        ASSERT_NE(disc, nullptr);
        EXPECT_EQ(typeid(*disc), typeid(MXFOmbraLyrnSource));
        EXPECT_EQ(disc->persistentSourceID(), id);
        EXPECT_EQ(list.sources.size(), 2u);
        EXPECT_EQ(sqliteShell(location, rows), "1|1\n");
    }
}
