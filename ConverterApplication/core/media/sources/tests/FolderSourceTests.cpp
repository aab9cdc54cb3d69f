// The folder source: its clips are the files the toolkit accepts in the
// folder and one level below, kept in step with the folder and the
// catalogue; an unreadable folder removes nothing; a failed pass leaves the
// list as it was; a folder that is gone is rebuilt offline and found again
// when it moves; renames and deletes never reach outside the folder; the
// factory's scores.
#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/actions/LumoSourcesCategory.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/media/sources/LumoSourceDisplayMetadata.h"
#include "ConverterApplication/core/media/sources/LumoSourceFactory.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoClipWorkItems.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/TestSupport/MediaFolders.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Runs MXFFileSource and its collaborators against real MXF files in a temporary folder and a real
// catalogue database, on a common fixture. A test builds a source for the folder, gives it its
// catalogue ID, synchronises, then changes files, clocks or rows and compares the clip list with
// what SQL reads back from the tables. Small subclasses override virtual methods to force failures
// or to count calls. The main run loop and the shared database and cache outlive a single source,
// so work queued by a worker shows after runPending(), and a replaced clock has to be put back.
struct RecordingSyncDelegate : MXFFileSourceSynchronisationDelegate {
    std::vector<std::string> told;
    void willStartAddingClipsToSource(MXFFileSource&) override { told.push_back("start adding"); }
    void didAddClip(LumoMediaObject& clip, MXFFileSource&) override
    {
        told.push_back("add " + clip.relativePath().value_or("?"));
    }
    void didFinishAddingClipsToSource(MXFFileSource&) override { told.push_back("finish adding"); }
    void willStartRemovingClipsFromSource(MXFFileSource&) override { told.push_back("start removing"); }
    void didRemoveClip(LumoMediaObject& clip, MXFFileSource&) override
    {
        told.push_back("remove " + clip.relativePath().value_or("?"));
    }
    void didFinishRemovingClipsFromSource(MXFFileSource&) override { told.push_back("finish removing"); }
};

// Keeps the list's own order, so comparing the result with a literal also checks the order of the
// clips. A clip without a relative path shows up as "(none)" instead of failing the lookup.
std::vector<std::string> relativePaths(MXFFileSource& source)
{
    std::vector<std::string> paths;
    for (std::shared_ptr<LumoMediaObject> const& clip : source.files())
        paths.push_back(clip->relativePath().value_or("(none)"));
    return paths;
}

// The temporary folder and the database location come from the base class, which is constructed
// before these members. What media names is therefore a place below a folder that already exists
// when makePlainFolder() fills it.
class FolderSource : public CatalogueTest {
protected:
    // The blank in the folder's name is used by the tests: it has to be percent-encoded in the
    // source's identifier and quoted in shell commands. The paths returned are relative to the
    // folder and begin with a slash, so media + relative is a full path.
    FolderSource() : media(folder.path() + "/My Clips") { expected = makePlainFolder(media); }

    // A source as the application adds one: registered with the catalogue.
    std::shared_ptr<MXFFileSource> located(std::string const& path)
    {
        auto const source = std::make_shared<MXFFileSource>(LumoExtensions::displayName(path), path);
        // The ID has to be set before the first synchronise(), because the clip rows written there
        // carry it as their DISCID. The row comparisons and the offline rebuild find the clips of
        // this folder through that value.
        source->setPersistentSourceID(
            LumoDatabase::sharedDatabase().uniqueIDForDiscID(source->sourceUniqueIdentifier(), 2));
        source->setIsOnline(true);
        return source;
    }

    // Reads the table through the SQL shell and not through the source, so it shows what was
    // really committed. A row reads like "1|/A clip.mxf|<disc>" and ends in a newline; an empty
    // table gives an empty string. Sorting by ID shows the order of insertion.
    std::string rows() { return sqliteShell(location, "select ID, PATH, DISCID from MEDIAINFO order by ID;"); }

    std::string const media;
    std::vector<std::string> expected;
};

} // namespace

TEST_F(FolderSource, ClipsAreTheAcceptedFilesAtDepthsZeroAndOneWithOneRowEach)
{
    std::set<std::string> umids;
    for (std::string const& relative : expected) {
        // Checks the material before the source is involved: if the toolkit refused one of these
        // files, the list comparison below would fail for a reason that has nothing to do with the
        // source.
        ASSERT_TRUE(PaldObjCAPI::checkSupportedFile(media + relative)) << relative;
        LumoMetadataPackage const package = MXFFileMetadata::fetchMetadataForPath(media + relative);
        ASSERT_TRUE(package.mxfMetadata.has_value()) << relative;
        // A file without an identifier adds the empty string, so two such files fall together in
        // the set, just as two files with the same identifier do, and the size check below fails.
        umids.insert(PaldMXFUserMetadataAccessors::umidString(*package.mxfMetadata).value_or(""));
    }
    EXPECT_EQ(umids.size(), expected.size()) << "every clip is one of its own";
    std::shared_ptr<MXFFileSource> const source = located(media);
    // The identifier is built from the canonical path, with symbolic links resolved, so the
    // expected value goes through fs::canonical as well. A temporary folder reached through a link
    // would otherwise compare unequal. The second argument asks for the directory form, which ends
    // in a slash.
    EXPECT_EQ(source->sourceUniqueIdentifier(), LumoExtensions::fileURLString(fs::canonical(media).string(), true));
    EXPECT_NE(source->sourceUniqueIdentifier().find("/My%20Clips/"), std::string::npos);
    source->synchronise();
    EXPECT_EQ(relativePaths(*source), expected);
    std::string const disc = std::to_string(source->persistentSourceID());
    // The row IDs count up in list order, and the stored paths are relative to the folder. The
    // last row shows depth one: the name of the subfolder stays part of the path.
    EXPECT_EQ(rows(), "1|/A clip.mxf|" + disc + "\n2|/B.MXF|" + disc + "\n3|/Sub folder/C clip.mxf|" + disc + "\n");
    EXPECT_EQ(source->sourceDescription(), "<not localized - 3 clips>");
    EXPECT_EQ(source->discType(), 2);
    EXPECT_EQ(source->sourceDisplayOrder(), 1);
    // A plain folder has no proxies: full resolution only.
    std::shared_ptr<LumoMediaObject> const clip = source->files().front();
    EXPECT_TRUE(source->canImportClip(*clip, 1));
    EXPECT_FALSE(source->canImportClip(*clip, 2));
    EXPECT_FALSE(source->canImportClip(*clip, 3));
}

TEST_F(FolderSource, SynchronisationTellsEachBatchOnceAndKeepsTheOthersRows)
{
    std::shared_ptr<MXFFileSource> const source = located(media);
    RecordingSyncDelegate delegate;
    // Null is refused with an exception, so it cannot be used to take a delegate off again.
    EXPECT_THROW(source->setSynchronisationDelegate(nullptr), Foundation::Exception);
    source->setSynchronisationDelegate(&delegate);
    source->synchronise();
    // The batch is bracketed by one start and one finish, with the clips between them in list
    // order. Nothing is told about removing, because a batch without clips is not announced at
    // all.
    EXPECT_EQ(delegate.told, (std::vector<std::string>{"start adding", "add /A clip.mxf", "add /B.MXF",
                                                       "add /Sub folder/C clip.mxf", "finish adding"}));

    // No change: nothing told, but the file properties are read again.
    delegate.told.clear();
    // The clip object is held across the next pass. Reading the new date through this pointer
    // shows that the pass updates the clip already in the list and does not put a fresh one in its
    // place.
    std::shared_ptr<LumoMediaObject> const first = source->files().front();
    ASSERT_EQ(std::system(("touch -d '2020-01-02 03:04:05' '" + media + "/A clip.mxf'").c_str()), 0);
    source->synchronise();
    EXPECT_TRUE(delegate.told.empty());
    struct stat facts {};
    // The expected time is read back with stat and not worked out from the string given to touch,
    // which is taken in the machine's local time zone.
    ASSERT_EQ(::stat((media + "/A clip.mxf").c_str(), &facts), 0);
    std::optional<Foundation::Value> const modified =
        first->displayMetadata().valueForKey("MXFFileModificationDate");
    ASSERT_TRUE(modified && modified->is<Foundation::Date>());
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(modified->as<Foundation::Date>().time_since_epoch())
                  .count(),
              facts.st_mtim.tv_sec);

    // One removed, one added: one batch each, the others keep their rows.
    delegate.told.clear();
    // Both changes are made before a single pass, so the delegate's record also fixes the order of
    // the two batches: removals are told before additions.
    fs::remove(media + "/B.MXF");
    // A byte-for-byte copy carries the same material identifier as "A clip.mxf". It still becomes
    // a clip of its own with its own row, so a pass tells files apart by path and not by
    // identifier.
    fs::copy_file(media + "/A clip.mxf", media + "/Sub folder/Z.mxf");
    source->synchronise();
    EXPECT_EQ(delegate.told, (std::vector<std::string>{"start removing", "remove /B.MXF", "finish removing",
                                                       "start adding", "add /Sub folder/Z.mxf", "finish adding"}));
    std::string const disc = std::to_string(source->persistentSourceID());
    // Rows 1 and 3 keep their numbers, while row 2 went with its file. The new clip gets 4, so the
    // gap is not filled.
    EXPECT_EQ(rows(), "1|/A clip.mxf|" + disc + "\n3|/Sub folder/C clip.mxf|" + disc + "\n4|/Sub folder/Z.mxf|" +
                          disc + "\n");
}

TEST_F(FolderSource, AFolderThatCannotBeReadRemovesNothing)
{
    // The listing: nothing at all, not the entries that could be read.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((media + "/Sub folder").c_str(), 0), 0);
    // Permissions do not stop a privileged user from reading, so the listing is tried in a child
    // that gives its privileges up; the parent keeps its own for the rest of the run. The chmod of
    // the temporary folder to 0755 above lets the child reach the clips at all.
    pid_t const child = ::fork();
    if (child == 0) {
        // The group has to go first: after setuid the process no longer has the right to change
        // its group. Code 99 keeps "could not switch user" apart from a wrong listing, which ends
        // with 1.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(99);
        // The two listings differ in how they treat the closed subfolder. The checked one returns
        // no value as soon as a part cannot be read; the shallow one returns the six entries it
        // could reach. A source that took the second for the truth would drop the clips of the
        // subfolder.
        bool const refused = !LumoExtensions::checkedDirectoryListing(media, 1, true);
        bool const partial = LumoExtensions::shallowDirectoryListing(media, 1, true).size() == 6;
        ::_exit(refused && partial ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod((media + "/Sub folder").c_str(), 0755);
    // Checked after the subfolder's mode has been restored, so a failure here does not leave a
    // closed folder behind. The number printed is the raw wait status, with the exit code in its
    // second byte: exit code 1 prints as 256, and 99 as 25344.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The source: a pass without a listing changes nothing.
    struct Unlisted : MXFFileSource {
        using MXFFileSource::MXFFileSource;
        bool lists = true;
        // No value means that the listing failed, which is different from an empty vector, the
        // listing of a folder without clips. The override switches between a normal pass and a
        // failed one without touching the disc.
        std::optional<std::vector<std::string>> clipsPathContentsForUpdate() override
        {
            return lists ? MXFFileSource::clipsPathContentsForUpdate() : std::nullopt;
        }
    };
    // located() builds a plain MXFFileSource, so a subclass has to be registered by hand with the
    // same call. The other tests with a source type of their own do the same.
    auto const source = std::make_shared<Unlisted>("My Clips", media);
    source->setPersistentSourceID(LumoDatabase::sharedDatabase().uniqueIDForDiscID(source->sourceUniqueIdentifier(), 2));
    source->synchronise();
    std::string const before = rows();
    source->lists = false;
    // Keeps what the failed pass prints out of the test's output. The text is dropped, since the
    // check is about the list and the rows.
    testing::internal::CaptureStderr();
    source->synchronise();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(relativePaths(*source), expected);
    EXPECT_EQ(rows(), before);
}

TEST_F(FolderSource, FilePropertiesAreTheFilesStatus)
{
    std::shared_ptr<MXFFileSource> const source = located(media);
    source->synchronise();
    std::shared_ptr<LumoMediaObject> const clip = source->files().front();
    // The locked state follows the owner's write bit and not whether this process could write.
    // With 0644 the bit is set and the clip is unlocked; with 0444 the masked value is 0 and the
    // clip is locked. This holds even for a user whom permissions do not stop.
    for (mode_t const mode : {0644, 0444}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(clip->pathNoValidate()->c_str(), mode), 0);
        Foundation::Dictionary const properties = source->fetchFilePropertiesForClip(*clip);
        struct stat facts {};
        ASSERT_EQ(::stat(clip->pathNoValidate()->c_str(), &facts), 0);
        // The count returned is in nanoseconds since the epoch, the unit that the stat times are
        // converted to below.
        auto const seconds = [&](char const* key) {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                       properties.at(key).as<Foundation::Date>().time_since_epoch())
                .count();
        };
        EXPECT_EQ(properties.at("MXFClipDisplaySize").as<std::int64_t>(), facts.st_size);
        // A present-day time is about 1.7e18 nanoseconds, where neighbouring doubles lie 256
        // apart, so an exact comparison could fail by rounding alone. The margin of 1000 covers
        // that and is still only a microsecond.
        EXPECT_NEAR(double(seconds("MXFFileModificationDate")), double(facts.st_mtim.tv_sec) * 1e9 + facts.st_mtim.tv_nsec,
                    1000.0);
        // The value under this key is st_ctim, the time of the last status change, which the chmod
        // above has just moved. The properties are therefore fetched after the chmod, and nothing
        // touches the file between the fetch and the stat.
        EXPECT_NEAR(double(seconds("MXFFileCreationDate")), double(facts.st_ctim.tv_sec) * 1e9 + facts.st_ctim.tv_nsec,
                    1000.0);
        EXPECT_EQ(properties.at("MXFFileLockedState").as<bool>(), (mode & S_IWUSR) == 0);
    }
}

TEST_F(FolderSource, AFolderThatIsGoneIsRebuiltFromTheCatalogueAndFoundAgainWhenItMoves)
{
    // Declared outside the block because the ID is all that outlives the first source. Once that
    // source is gone, the offline one below can take its clips from nowhere but the catalogue.
    std::int64_t disc = 0;
    {
        std::shared_ptr<MXFFileSource> const source = located(media);
        source->synchronise();
        disc = source->persistentSourceID();
    }
    fs::rename(media, media + " moved");
    // Built without located(), so it is neither registered again nor set online. The ID taken over
    // from the first source links it to the stored rows.
    auto const offline = std::make_shared<MXFFileSource>("My Clips", media);
    offline->setPersistentSourceID(disc);
    EXPECT_FALSE(offline->isAvailable());
    EXPECT_EQ(offline->sourceDescription(), "<not localized - 3 clips>, Unavailable");
    EXPECT_EQ(relativePaths(*offline), expected);
    // The path is put together from the folder and the stored relative path without looking at the
    // disc, so it can be had although the file is no longer there.
    EXPECT_EQ(offline->files().front()->pathNoValidate(), media + "/A clip.mxf");
    EXPECT_EQ(offline->sourceDisplayOrder(), 0);

    // Giving the source its new folder is enough, with no synchronise() in between. The clips'
    // full paths follow because they are made from the folder and the relative part, and the
    // source's name and path are written through to its DISCINFO row.
    offline->setPath(media + " moved");
    EXPECT_TRUE(offline->isAvailable());
    EXPECT_EQ(offline->files().back()->pathNoValidate(), media + " moved/Sub folder/C clip.mxf");
    EXPECT_EQ(sqliteShell(location, "select NAME, FILESYSTEMPATH from DISCINFO where DISCID=" + std::to_string(disc) + ";"),
              "My Clips moved|" + media + " moved\n");
    // The relative paths stay: no row changed.
    EXPECT_EQ(sqliteShell(location, "select count() from MEDIAINFO where PATH like '/%';"), "3\n");
}

TEST_F(FolderSource, RenamesStayInTheFolderAndDeletesSpareLockedClips)
{
    std::shared_ptr<MXFFileSource> const source = located(media);
    source->synchronise();
    // This file lies where the name "a/../../x" leads when it is appended to the folder: up out of
    // "a", up out of the folder, then "x". A rename that followed the name would overwrite the
    // text, which is read again at the end.
    std::ofstream(folder.path() + "/x") << "canary";
    std::shared_ptr<LumoMediaObject> const clip = source->files().front();
    // Two kinds of refusal are kept apart. A non-null failure is the text of an exception;
    // otherwise given is the return value, where no value means that the name was turned down
    // quietly and nothing was renamed.
    struct Case {
        std::string name;
        std::optional<std::string> given;
        char const* failure;
    };
    // Names are trimmed of blanks and dots at the ends before they are judged: " . " comes down to
    // nothing, and "  B.MXF. " to the taken "B.MXF". The explicit length 6 keeps the NUL inside
    // the string, which would otherwise end after "B". The last case is the only one that renames,
    // so the others all start from "A clip.mxf".
    Case const cases[] = {
        {"a/../../x", std::nullopt, nullptr},
        {"..", std::nullopt, nullptr},
        {"", std::nullopt, nullptr},
        {" . ", std::nullopt, nullptr},
        {std::string("B\0.mxf", 6), std::nullopt, nullptr},
        {"B.MXF", std::nullopt, "<not localized - The name 'B.MXF' is already taken. Please choose a different name.>"},
        {"  B.MXF. ", std::nullopt, "<not localized - The name 'B.MXF' is already taken. Please choose a different name.>"},
        {"  Pier take.mxf.", "Pier take.mxf", nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const& name = c.name;
        if (c.failure) {
            EXPECT_EQ(failureOf([&] { source->renameClip(*clip, name); }), c.failure);
            continue;
        }
        EXPECT_EQ(source->renameClip(*clip, name), c.given);
    }
    EXPECT_EQ(clip->pathNoValidate(), media + "/Pier take.mxf");
    EXPECT_TRUE(LumoExtensions::fileExists(media + "/Pier take.mxf"));
    EXPECT_EQ(readFileText(folder.path() + "/x"), "canary");
    // A clip renamed out of the folder would appear here as a fourth entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 3); // Databases, x, media

    // The source: its own name renames nothing; a path in the name nothing.
    EXPECT_EQ(source->renameSource("My Clips"), "My Clips");
    // A separator in the name is refused as it is for clips, with no value returned. The next call
    // shows the same trimming as well: " Harbour. " becomes "Harbour".
    EXPECT_EQ(source->renameSource("../Elsewhere"), std::nullopt);
    EXPECT_EQ(source->renameSource(" Harbour. "), "Harbour");
    EXPECT_EQ(source->pathNoValidate(), folder.path() + "/Harbour");
    // The clip object was fetched before the folder was renamed and still gives the right path, so
    // callers may hold a clip across a rename of its source.
    EXPECT_EQ(clip->pathNoValidate(), folder.path() + "/Harbour/Pier take.mxf");

    // Deleting: not a locked clip; else the file, its rows and a notice.
    std::shared_ptr<LumoMediaObject> const locked = source->files().at(1);
    // Works on the second clip of the list. The chmod would fail if the folder itself had not been
    // renamed on the disc, since the path used here already contains the new name.
    ASSERT_EQ(::chmod(locked->pathNoValidate()->c_str(), 0444), 0);
    EXPECT_FALSE(source->canDeleteClip(*locked));
    // The refusal is silent: deleteClip() neither throws nor reports, and the list keeps its three
    // clips. A caller who needs to know has to ask canDeleteClip() first.
    source->deleteClip(*locked);
    EXPECT_EQ(source->files().size(), 3u);
    int heard = 0;
    auto const observation = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoClipWasDeletedFromSource, source.get(), [&](Foundation::Notification const&) { ++heard; });
    // The path and the row ID are copied before the delete, so that the checks afterwards do not
    // depend on what a deleted clip still knows about itself.
    std::string const deleted = *clip->pathNoValidate();
    std::int64_t const row = clip->persistentMediaID();
    source->deleteClip(*clip);
    EXPECT_FALSE(LumoExtensions::fileExists(deleted));
    EXPECT_EQ(source->files().size(), 2u);
    EXPECT_EQ(sqliteShell(location, "select count() from MEDIAINFO where ID=" + std::to_string(row) + ";"), "0\n");
    EXPECT_EQ(heard, 1);
}

TEST_F(FolderSource, LookupsByUMIDAndOrder)
{
    std::shared_ptr<MXFFileSource> const source = located(media);
    // Has the same path as the clip added below but is never added itself. It shows that the
    // display order is looked up by the clip object: an equal path is not enough to get an answer.
    auto const clip = std::make_shared<LumoMediaObject>(media + "/A clip.mxf");
    struct Clip : LumoMediaObject {
        using LumoMediaObject::LumoMediaObject;
        int type() const override { return 0; }
    };
    auto const typed = std::make_shared<Clip>(media + "/A clip.mxf");
    std::string const umid = "060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801";
    ASSERT_TRUE(source->addClip(typed, umid, std::nullopt, true));
    // The second attempt returns false and leaves the list alone, so adding a clip twice is
    // harmless and the caller can tell from the result.
    EXPECT_FALSE(source->addClip(typed, umid, std::nullopt, true));
    EXPECT_EQ(source->containsFileWithUMID(umid), typed);
    // The identifier is compared without regard to the case of its hexadecimal digits, but as a
    // whole: the same digits in lower case find the clip, while the first eight of them find
    // nothing.
    EXPECT_EQ(source->containsFileWithUMID("060a2b340101010501010d43130000001a2b3c4d5e6f708192a3b4c5d6e7f801"), typed);
    EXPECT_EQ(source->containsFileWithUMID("060a2b34"), nullptr);
    EXPECT_EQ(source->displayOrderForClip(*typed), 0u);
    EXPECT_EQ(source->displayOrderForClip(*clip), std::nullopt);
    EXPECT_EQ(source->fileWithPersistentID(typed->persistentMediaID()), typed);
    EXPECT_EQ(source->fileWithTransientID(typed->transientFileID()), typed);

    // A proxy is found through its parent's row.
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    std::string const proxy = "060a2b340101010501010d43130000009999999999999999999999999999aaaa";
    // Written straight to the catalogue, without telling the source or the clip. The lookup
    // therefore has to go from the proxy's identifier to the row ID and from there to the clip in
    // the list.
    db.setMediaInfoProxyUMID(proxy, typed->persistentMediaID());
    EXPECT_EQ(source->containsFileWithProxyUMID(proxy), typed);
}

// The list's paths are looked up in an index (a restore asks once a clip):
// it follows every change, a clip's own path, the folder's, a clip gone.
TEST_F(FolderSource, APathIsHeldByTheClipThatHasItNowAsPathsChangeAndClipsGo)
{
    std::shared_ptr<MXFFileSource> const source = located(media);
    auto const clipAt = [&](std::string const& name) { return std::make_shared<LumoMediaObject>(media + name); };
    // Reads the position that the source stored in the clip's display metadata. No value, for a
    // clip that has not been given one, stays distinct from position 0.
    auto const order = [](LumoMediaObject& clip) -> std::optional<std::int64_t> {
        std::optional<Foundation::Value> const value = clip.displayMetadata().valueForKey("clipDisplayOrder");
        return value ? std::optional(value->integerValue()) : std::nullopt;
    };
    std::shared_ptr<LumoMediaObject> const first = clipAt("/A.mxf");
    ASSERT_TRUE(source->addClip(first, std::nullopt, std::nullopt, false));
    // A different object with the same path: what counts as a duplicate here is the path, with no
    // identifier given on either side.
    EXPECT_FALSE(source->addClip(clipAt("/A.mxf"), std::nullopt, std::nullopt, false));
    EXPECT_TRUE(source->containsFileWithPath(media + "/A.mxf"));

    // The path is changed on the clip and not through the source. The index has to notice all the
    // same: the old path becomes free for another clip and the new one is refused as taken.
    first->setPath(media + "/B.mxf");
    EXPECT_FALSE(source->containsFileWithPath(media + "/A.mxf"));
    EXPECT_TRUE(source->containsFileWithPath(media + "/B.mxf"));
    EXPECT_FALSE(source->addClip(clipAt("/B.mxf"), std::nullopt, std::nullopt, false));
    std::shared_ptr<LumoMediaObject> const second = clipAt("/A.mxf");
    ASSERT_TRUE(source->addClip(second, std::nullopt, std::nullopt, false));
    EXPECT_EQ(order(*first), 0);
    EXPECT_EQ(order(*second), 1);

    ASSERT_TRUE(source->removeClip(*second));
    EXPECT_FALSE(source->containsFileWithPath(media + "/A.mxf"));
    std::shared_ptr<LumoMediaObject> const third = clipAt("/A.mxf");
    ASSERT_TRUE(source->addClip(third, std::nullopt, std::nullopt, false));
    // The removed clip held position 1, the last one, and the next clip added gets 1 again.
    // Positions go on from what the list holds now and do not count clips that have gone.
    EXPECT_EQ(order(*third), 1);

    // Moving the folder changes the full path of each clip in it at once. The index has to drop
    // the old paths and answer for the new ones, including the duplicate check below.
    source->setPath(media + " moved");
    EXPECT_FALSE(source->containsFileWithPath(media + "/B.mxf"));
    EXPECT_TRUE(source->containsFileWithPath(media + " moved/B.mxf"));
    EXPECT_FALSE(source->addClip(std::make_shared<LumoMediaObject>(media + " moved/A.mxf"), std::nullopt,
                                 std::nullopt, false));
}

TEST_F(FolderSource, AFailedPassLeavesTheListAsItWas)
{
    std::shared_ptr<MXFFileSource> const source = located(media);
    {
        // The trigger looks at the number of rows before each insert: the first two clips go in at
        // counts 0 and 1, and the third is refused at 2. The pass thus breaks off with work half
        // done, which a failure at the first row would not show. The connection is closed before
        // the pass begins.
        RawConnection raw(location);
        raw.run("create trigger third before insert on MEDIAINFO when (select count() from MEDIAINFO) >= 2 "
                "begin select raise(abort, 'third row refused'); end;");
    }
    testing::internal::CaptureStderr();
    source->synchronise();
    std::string const logged = testing::internal::GetCapturedStderr();
    // synchronise() catches the exception itself and logs it, so a caller learns of a failed pass
    // from the log or from the unchanged list and not from a throw.
    EXPECT_NE(logged.find("*** Exception synchronising source:"), std::string::npos) << logged;
    EXPECT_TRUE(source->files().empty());
    // The two rows that had gone in before the refusal are gone too: the pass writes in one
    // transaction, and the list in memory takes over nothing from it.
    EXPECT_EQ(rows(), "");
    {
        RawConnection raw(location);
        raw.run("drop trigger third;");
    }
    source->synchronise();
    EXPECT_EQ(relativePaths(*source), expected);
    // Collected in a set, so two clips sharing a row ID would make it smaller than three. Together
    // with the count of distinct paths below, this shows that the failed pass left nothing behind
    // for the second to trip over.
    std::set<std::int64_t> ids;
    for (std::shared_ptr<LumoMediaObject> const& clip : source->files())
        ids.insert(clip->persistentMediaID());
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(sqliteShell(location, "select count(distinct PATH), count() from MEDIAINFO;"), "3|3\n");
}

TEST_F(FolderSource, AWorkerLooksClipsUpWhileTheFolderChanges)
{
    std::shared_ptr<MXFFileSource> const source = located(media);
    source->synchronise();
    std::atomic<bool> done{false};
    // Reads the list, the clips and the identifiers without a pause while the main thread adds and
    // removes. The thread checks nothing itself: a crash or a deadlock between the lookups and the
    // passes is what would show.
    std::thread worker([&] {
        while (!done) {
            source->containsFileWithUMID("060a2b340101010501010d43130000001a2b3c4d5e6f708192a3b4c5d6e7f801");
            for (std::shared_ptr<LumoMediaObject> const& clip : source->files())
                (void)clip->relativePath();
            (void)source->umids();
        }
    });
    // Even passes take B.MXF out and odd ones put it back. Six passes end on an odd one, number 5,
    // so the file is in the folder at the end; it returns to the list as a newly added clip and so
    // stands last.
    for (int pass = 0; pass < 6; ++pass) {
        if (pass % 2 == 0)
            fs::rename(media + "/B.MXF", folder.path() + "/B.MXF");
        else
            fs::rename(folder.path() + "/B.MXF", media + "/B.MXF");
        source->synchronise();
    }
    // The flag has to be set before join(), as the worker's loop ends on nothing else.
    done = true;
    worker.join();
    // In the order they were added.
    EXPECT_EQ(relativePaths(*source), (std::vector<std::string>{"/A clip.mxf", "/Sub folder/C clip.mxf", "/B.MXF"}));
}

TEST_F(FolderSource, EditsAreSavedAQuarterSecondAfterTheLastAndAFailedSaveIsKept)
{
    struct Saving : MXFFileSource {
        using MXFFileSource::MXFFileSource;
        int saves = 0;
        bool fails = false;
        // Counts the call before it fails, so saves is the number of attempts, while the notices
        // counted below stand for the saves that succeeded.
        void savePropertiesToDatabaseTransaction(Clips const& clips) override
        {
            ++saves;
            if (fails)
                Foundation::throwString("disc full");
            MXFFileSource::savePropertiesToDatabaseTransaction(clips);
        }
    };
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    auto const clock = std::make_shared<Foundation::ManualRunLoopClock>();
    std::shared_ptr<Foundation::RunLoopClock> const before = loop.clock();
    // The main run loop is shared by the tests in this process. Its clock is replaced here so that
    // the timers depend on the steps below and not on real time, and the old clock is set again at
    // the end.
    loop.setClock(clock);
    auto const source = std::make_shared<Saving>("My Clips", media);
    source->setPersistentSourceID(LumoDatabase::sharedDatabase().uniqueIDForDiscID(source->sourceUniqueIdentifier(), 2));
    struct Clip : LumoMediaObject {
        using LumoMediaObject::LumoMediaObject;
        int type() const override { return 0; }
    };
    auto const clip = std::make_shared<Clip>(media + "/A clip.mxf");
    ASSERT_TRUE(source->addClip(clip, "060a2b340101010501010d43130000001a2b3c4d5e6f708192a3b4c5d6e7f801", std::nullopt,
                                true));
    int saved = 0;
    auto const observation = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoClipMetadataWasSavedToDatabase, source.get(), [&](Foundation::Notification const&) { ++saved; });
    // Moves the time forward and then serves the loop once. Both are needed: a timer that has
    // become due runs when the loop is served, not when the clock is moved.
    auto const step = [&](int milliseconds) {
        clock->advance(std::chrono::milliseconds(milliseconds));
        loop.runPending();
    };
    // Each edit starts the quarter second anew. With the first edit at 0 the last comes at 900,
    // which makes the save due at 1150. The loop ends at 1000, the step of 140 reaches 1140 with
    // nothing saved, and the step of 20 reaches 1160 and saves once for all ten edits.
    for (int edit = 0; edit < 10; ++edit) {
        source->clipPropertiesWereChanged(*clip);
        step(100);
    }
    EXPECT_EQ(source->saves, 0);
    step(140);
    EXPECT_EQ(source->saves, 0);
    step(20);
    EXPECT_EQ(source->saves, 1);
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(source->hasPendingChanges());
    EXPECT_FALSE(source->hasPendingTimer());

    // A source-metadata edit alone saves; a failing save keeps the edits
    // and tries again a second later, then two.
    source->sourceMetadataWasChangedForKeyPath("");
    step(260);
    EXPECT_EQ(source->saves, 2);
    source->fails = true;
    source->clipPropertiesWereChanged(*clip);
    testing::internal::CaptureStderr();
    // The first step runs the save that the edit asked for, and it fails as the third attempt. The
    // second step reaches the retry one second later, which fails as the fourth. The edits stay
    // pending and no notice is sent, so saved remains at 2.
    step(260);
    step(1000);
    std::string const logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(source->saves, 4);
    EXPECT_NE(logged.find("*** Exception updating clip information: disc full"), std::string::npos) << logged;
    EXPECT_TRUE(source->hasPendingChanges());
    EXPECT_EQ(saved, 2);
    source->fails = false;
    // After two failures the wait is two seconds. One second in, the count of attempts is still 4;
    // the next step completes the wait, and the fifth attempt succeeds and clears the pending
    // edits.
    step(1000);
    EXPECT_EQ(source->saves, 4);
    step(1000);
    EXPECT_EQ(source->saves, 5);
    EXPECT_EQ(saved, 3);
    EXPECT_FALSE(source->hasPendingChanges());
    loop.setClock(before);
}

TEST_F(FolderSource, AddedOnceToTheListAndRestoredOfflineAtTheNextLaunch)
{
    LumoSourceList list;
    // A file is not taken for its folder: the path of a clip adds no source, and the list stays
    // empty.
    EXPECT_TRUE(LumoSourcesCategory::addSourcesForPath(list, media + "/A clip.mxf", nullptr).empty());
    LumoSourcesCategory::Sources const added = LumoSourcesCategory::addSourcesForPath(list, media, nullptr);
    ASSERT_EQ(added.size(), 1u);
    // Adding the same folder again returns the source already in the list, the same object and not
    // an equal one, so the caller gets something usable either way and the list does not grow.
    EXPECT_EQ(LumoSourcesCategory::addSourcesForPath(list, media, nullptr), added);
    ASSERT_EQ(list.sources.size(), 1u);
    EXPECT_TRUE(LumoSourcesCategory::sourcesContainSourceWithID(list, added.front()->persistentSourceID()));
    EXPECT_TRUE(LumoSourcesCategory::sourcesContainSourceUniqueID(list, added.front()->sourceUniqueIdentifier()));
    EXPECT_FALSE(LumoSourcesCategory::sourcesContainSourceWithID(list, 99));
    EXPECT_EQ(relativePaths(*added.front()), expected);

    fs::rename(media, media + " gone");
    // A second, empty list stands for the next launch: the clips found in it below can come only
    // from the catalogue, since the folder has been renamed and is not searched for. The call
    // returns the number of sources restored.
    LumoSourceList restored;
    // Not looked for: it stays where it was, offline.
    EXPECT_EQ(LumoPersistentSourcesCategory::restorePersistentSources(restored, nullptr,
                                                                      [](std::size_t) { return false; }),
              1u);
    ASSERT_EQ(restored.sources.size(), 1u);
    EXPECT_EQ(restored.sources.front()->displayName(), "My Clips");
    EXPECT_EQ(restored.sources.front()->sourceDescription(), "<not localized - 3 clips>, Unavailable");
    EXPECT_EQ(relativePaths(*restored.sources.front()), expected);
}

TEST_F(FolderSource, WritingBackSkipsLockedClipsAndSumsTheFailuresUp)
{
    struct Writing : MXFFileSource {
        using MXFFileSource::MXFFileSource;
        bool sourceFails = false;
        // Takes the place of writing the source's own metadata, so the test decides whether that
        // first step succeeds. The saving of the clips is left as it is.
        void saveMetadataChangesToDisc() override
        {
            if (sourceFails)
                Foundation::throwString("disc full");
        }
    };
    auto const source = std::make_shared<Writing>("My Clips", media);
    source->setPersistentSourceID(LumoDatabase::sharedDatabase().uniqueIDForDiscID(source->sourceUniqueIdentifier(), 2));
    source->synchronise();
    MXFFileSource::Clips const clips = source->files();
    ASSERT_EQ(::chmod(clips.at(2)->pathNoValidate()->c_str(), 0444), 0);
    // The clips have no document to write into: each unlocked one fails.
    struct Case {
        char const* name;
        MXFFileSource::Clips clips;
        // Chooses between no value, which means the clips the catalogue marks as changed, and the
        // given list. An empty list together with all set to false would be a request for no clips
        // at all.
        bool all;
        bool sourceFails;
        char const* failure;
    };
    // A locked clip is passed over and does not count as a failure: clips 0 and 2 give one error,
    // which names the clip, while clips 0 and 1 give two and a text without names. A failure of
    // the source's own metadata has a text of its own.
    Case const cases[] = {
        {"locked only", {clips[2]}, false, false, "(no failure)"},
        {"one and a locked one", {clips[0], clips[2]}, false, false,
         "<not localized - There was an error saving the metadata for \"A clip.mxf\".>"},
        {"two", {clips[0], clips[1]}, false, false, "<not localized - There were errors saving the metadata.>"},
        {"the source's first", {}, true, true,
         "<not localized - There was an error saving the source metadata for \"My Clips\".>"},
        {"nothing changed", {}, true, false, "(no failure)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        source->sourceFails = c.sourceFails;
        testing::internal::CaptureStderr();
        // Starts with a clip in it, so an empty vector after a call without failure proves that
        // the call returned one and that the variable was not simply left as it was.
        MXFFileSource::Clips written{clips[1]};
        std::string const failure = failureOf([&] {
            written = source->saveChangesToDisc(c.all ? std::nullopt : std::optional(c.clips));
        });
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(failure, c.failure);
        if (failure == "(no failure)") {
            EXPECT_TRUE(written.empty());
        }
    }

    // Every clip marked changed in the catalogue: each is tried (the
    // unlocked two fail) unless the source's own metadata failed first.
    sqliteShell(location, "insert into MEDIAID (UMID) values ('a'), ('b'), ('c'); update MEDIAINFO set UMIDID = ID; "
                          "insert into CLIPMETADATA (UMIDID, CHANGED) select ID, 1 from MEDIAID;");
    // The statement above links each row to an identifier of the same number, which works because
    // both tables count from 1 to 3 here. Of the three clips marked, the third is locked, so two
    // are left to fail and the plural text is expected.
    ASSERT_EQ(source->countChangedClips(), 3);
    for (bool const sourceFails : {false, true}) {
        SCOPED_TRACE(sourceFails);
        source->sourceFails = sourceFails;
        testing::internal::CaptureStderr();
        std::string const failure = failureOf([&] { source->saveChangesToDisc(std::nullopt); });
        std::string const logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(failure, sourceFails
                               ? "<not localized - There was an error saving the source metadata for \"My Clips\".>"
                               : "<not localized - There were errors saving the metadata.>");
        // The clip's name is missing from the log exactly when the source's metadata failed. This
        // shows that the failure ends the call before the first clip is tried.
        EXPECT_EQ(logged.find("A clip.mxf") == std::string::npos, sourceFails) << logged;
    }
}

TEST_F(FolderSource, TheSourcesOwnMetadataIsMergedSavedWithTheClipsAndReadAgainAfterAReset)
{
    struct OnMedium : MXFFileSource {
        using MXFFileSource::MXFFileSource;
        int scheduled = 0;
        bool hasOnMediaMetadata() const override { return medium; }
        // Replaces the task that would read the medium with a counter. The test hands over the
        // metadata itself through mergeSourceMetadata(), so it decides when the reading is
        // finished.
        void scheduleSourceMetadataTask() override { ++scheduled; }
        bool medium = true;
    };
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    auto const clock = std::make_shared<Foundation::ManualRunLoopClock>();
    std::shared_ptr<Foundation::RunLoopClock> const before = loop.clock();
    loop.setClock(clock);
    auto const step = [&](int milliseconds) {
        clock->advance(std::chrono::milliseconds(milliseconds));
        loop.runPending();
    };
    auto const source = std::make_shared<OnMedium>("My Clips", media);
    source->setPersistentSourceID(LumoDatabase::sharedDatabase().uniqueIDForDiscID(source->sourceUniqueIdentifier(), 2));
    source->synchronise();
    EXPECT_EQ(source->scheduled, 1) << "nothing known of the medium yet";
    // The clips' own work (their metadata, merged here) and its save end
    // first.
    while (source->countWorkItems() > 0) {
        // The loop has to be served while waiting, because the clips' work is merged on this
        // thread. The sleep is real time for the background worker; the manual clock stands still
        // meanwhile.
        loop.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Lets the save caused by the clips' metadata run now. Left waiting, it would make the checks
    // of the pending timer below say nothing about the source's own metadata.
    step(260);

    // What the medium says arrives from a worker and is merged on the main
    // thread; the save writes it whole, then only what the user edits.
    Foundation::Dictionary const read{{"discMeta", Foundation::Value(Foundation::Dictionary{
                                                        {"SourceAsciiTitle", Foundation::Value("Harbour")},
                                                        {"SourceUserDiscId", Foundation::Value("DISC-7")}})}};
    std::thread([&] { source->mergeSourceMetadata(read); }).join();
    // join() proves that the merge has been handed over and no more: called on another thread, it
    // only queues the change, and the source has no display metadata until the main loop runs.
    EXPECT_FALSE(source->hasDisplayMetadata()) << "not before the main thread's next pass";
    loop.runPending();
    EXPECT_EQ(source->displayMetadata().valueForKey("SourceAsciiTitle"), Foundation::Value("Harbour"));
    EXPECT_TRUE(source->hasPendingTimer());
    step(260);
    EXPECT_EQ(sqliteShell(location, "select ASCIITITLE, USERDISCID, DESCRIPTION from DISCMETADATA;"),
              "Harbour|DISC-7|\n");
    // Compared again after the user's edit. The archive holds what the medium said, so an edit may
    // change its column but not the archive.
    std::string const archive = sqliteShell(location, "select hex(ARCHIVE) from DISCMETADATAARCHIVE;");
    EXPECT_GT(archive.size(), 20u);
    source->displayMetadata().setValue(Foundation::Value("Quay"), "SourceDescription");
    EXPECT_TRUE(source->hasPendingTimer());
    step(260);
    EXPECT_EQ(sqliteShell(location, "select ASCIITITLE, DESCRIPTION from DISCMETADATA;"), "Harbour|Quay\n");
    EXPECT_EQ(sqliteShell(location, "select hex(ARCHIVE) from DISCMETADATAARCHIVE;"), archive) << "only the column";
    // Goes back to what the medium said. That had no description, so "Quay" disappears and no
    // value is left, not an empty string.
    source->revertDisplayMetadata();
    EXPECT_EQ(source->displayMetadata().valueForKey("SourceDescription"), std::nullopt);

    // Known and not stale: the folder's facts are read, not the medium.
    source->fetchSourceMetadata();
    EXPECT_EQ(source->scheduled, 1);
    EXPECT_TRUE(source->displayMetadata().valueForKey("SourceFilesystemWritable").has_value());

    // A reset forgets it in the catalogue and in memory; it is read from the
    // medium again until what the medium says is merged.
    source->resetSourceMetadata();
    EXPECT_FALSE(source->hasDisplayMetadata());
    EXPECT_TRUE(source->sourceMetadataNeedsRefresh());
    EXPECT_EQ(sqliteShell(location, "select ASCIITITLE, DESCRIPTION, CHANGED from DISCMETADATA;"), "||0\n");
    source->fetchSourceMetadata();
    EXPECT_EQ(source->scheduled, 2);
    // Asks for the display metadata so that the source has some in memory again. That alone must
    // not pass for a refresh: the fetch after it still schedules, which brings the count to 3.
    source->displayMetadata();
    source->fetchSourceMetadata();
    EXPECT_EQ(source->scheduled, 3) << "a refresh is still due";
    // Called on the main thread this time, and the fetch directly after it already counts the
    // metadata as fresh. No pass of the run loop is needed in between.
    source->mergeSourceMetadata(read);
    source->fetchSourceMetadata();
    EXPECT_EQ(source->scheduled, 3);
    // A medium without metadata of its own keeps what it has.
    source->medium = false;
    // With no metadata on the medium there would be nothing to read the values from again, so the
    // reset leaves them in place.
    source->resetSourceMetadata();
    EXPECT_TRUE(source->hasDisplayMetadata());
    step(260);
    loop.setClock(before);
}

TEST_F(FolderSource, ListChangesEditsAndStoredThumbnailsAreToldWithTheirClip)
{
    std::shared_ptr<MXFFileSource> const source = located(media);
    int told = 0;
    // One call per batch is expected, not one per clip: three clips arrive in the first pass and
    // the count goes to 1. A pass that finds no difference does not touch the list, so it calls
    // nobody.
    std::uint64_t const token = source->addObserver("files", [&](Foundation::Observable::Change const&) { ++told; });
    source->synchronise();
    EXPECT_EQ(told, 1) << "one for the batch";
    fs::remove(media + "/B.MXF");
    source->synchronise();
    EXPECT_EQ(told, 2);
    source->synchronise();
    EXPECT_EQ(told, 2) << "nothing changed";
    source->removeObserver(token);

    std::shared_ptr<LumoMediaObject> const clip = source->files().front();
    std::shared_ptr<LumoMediaObject> heard;
    std::string keyPath;
    Foundation::NotificationCenter::Observation const edits = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoClipMetadataWasChanged, source.get(), [&](Foundation::Notification const& notification) {
            // The clip travels as the payload and has to be exactly a shared pointer to
            // LumoMediaObject; with any other type the any_cast throws. The changed key path comes
            // separately, in the user info.
            heard = std::any_cast<std::shared_ptr<LumoMediaObject>>(notification.payload);
            keyPath = Foundation::valueForKey(notification.userInfo, "keyPath").as<std::string>();
        });
    source->clipMetadataWasChanged(*clip, "clipTitle");
    EXPECT_EQ(heard, clip);
    EXPECT_EQ(keyPath, "clipTitle");

    // The volume's mount point, as the system names it.
    FILE* const pipe = ::popen(("stat -c %m '" + media + "'").c_str(), "r");
    char line[4096] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    ::pclose(pipe);
    std::string mountPoint(line);
    // fgets keeps the newline, which would spoil the comparison. Cutting after the last other
    // character turns "/\n" into "/", and an answer of newlines alone into an empty string, since
    // npos + 1 is 0.
    mountPoint.erase(mountPoint.find_last_not_of('\n') + 1);
    EXPECT_EQ(source->sourceToolTip(), LumoDefaults::abbreviatingWithTilde(mountPoint));

    // A thumbnail stored on a worker reaches the clip on the main thread.
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    auto const stored = std::make_shared<FakeClip>(media + "/Stored.mxf");
    ASSERT_TRUE(source->addClip(stored, FakeClipUMID, std::nullopt, false));
    ASSERT_TRUE(stored->proxyThumbnailDontCreate().isNull());
    // join() makes sure that the thumbnail is in the cache before the next check, so its absence
    // on the clip is due to the delivery waiting for the main loop and not to a slow worker.
    std::thread([&] { FakeClipFolder::storeThumbnail(*cache); }).join();
    EXPECT_TRUE(stored->proxyThumbnailDontCreate().isNull()) << "not before the main thread's next pass";
    Foundation::RunLoop::main().runPending();
    EXPECT_FALSE(stored->proxyThumbnailDontCreate().isNull());
}

TEST_F(FolderSource, TheFoldersIconIsFadedWhileTheFolderIsGone)
{
    std::shared_ptr<MXFFileSource> const source = located(media);
    QImage const shown = source->image();
    ASSERT_FALSE(shown.isNull());
    fs::rename(media, media + " gone");
    QImage const faded = source->image();
    ASSERT_FALSE(faded.isNull());
    EXPECT_EQ(faded.size(), QSize(32, 32));
    // The most opaque pixel of the faded icon is three quarters of the
    // icon's own.
    auto const opaquest = [](QImage const& image) {
        int most = 0;
        // Converted so that the alpha can be read in the same way whatever format the icon has. An
        // image without an alpha channel comes out as 255 throughout.
        QImage const argb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x)
                most = std::max(most, qAlpha(argb.pixel(x, y)));
        return most;
    };
    EXPECT_EQ(opaquest(shown), 255);
    // Three quarters of 255 is 191.25. The margin of 2 leaves room for rounding when the icon is
    // painted.
    EXPECT_NEAR(opaquest(faded), 191, 2);
}

TEST_F(FolderSource, ARefreshAndAClearedCacheReachEveryClipInBulk)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    TemporaryFolder const other;
    FakeClipFolder f(other.path());
    f.catalogue(true);
    f.clip->displayMetadata().setValue(Foundation::Value("Mine"), "clipTitle");
    // Saved directly, without waiting for the timer, so that the edited title is in the catalogue
    // before the refresh and the emptied column below means something.
    f.clip->savePropertiesToDatabase();
    FakeClipFolder::storeThumbnail(*cache);
    ASSERT_EQ(sqliteShell(location, "select TITLE from CLIPMETADATA;"), "Mine\n");

    // No value stands for all the clips of the source. The refresh drops the user's edit and the
    // changed mark in the catalogue along with the cached thumbnail, so an unsaved title does not
    // survive it.
    f.source->prepareClipsForMetadataRefresh(std::nullopt);
    EXPECT_FALSE(f.clip->cachedProxyThumbnailPath().has_value());
    EXPECT_EQ(sqliteShell(location, "select TITLE, CHANGED from CLIPMETADATA;"), "|0\n");

    // The refresh has just removed the thumbnail, so it is stored once more. Without this the
    // check for the empty list would fail although nothing had been cleared.
    FakeClipFolder::storeThumbnail(*cache);
    f.source->clearOfflineCache(true, MXFFileSource::Clips{});
    EXPECT_TRUE(f.clip->cachedProxyThumbnailPath().has_value()) << "no clip given, none cleared";
    f.source->clearOfflineCache(true);
    EXPECT_FALSE(f.clip->cachedProxyThumbnailPath().has_value());
}

TEST_F(FolderSource, AMovedFolderIsRecoveredOnTheMainThreadWithoutALock)
{
    struct Recovering : MXFFileSource {
        using MXFFileSource::MXFFileSource;
        std::string found;
        int asked = 0;
        // Returns a place already known and counts the calls, so the test sees when the source
        // looks for its folder and how often, without a real search.
        std::optional<std::string> recoverPath() override
        {
            ++asked;
            return found;
        }
    };
    auto const source = std::make_shared<Recovering>("My Clips", media);
    source->found = media + " moved";
    fs::rename(media, source->found);
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    loop.runPending();

    // Under the source's read lock, and on a worker: the stored path, and
    // the recovery waits for the main thread.
    source->acquireReadLock();
    // Asking for the path notices that the folder is gone, but a recovery changes the source,
    // which cannot be done while its read lock is held. The caller gets the old path at once.
    EXPECT_EQ(source->path(), media);
    source->releaseReadWriteLock();
    std::optional<std::string> seen;
    std::thread([&] { seen = source->path(); }).join();
    EXPECT_EQ(seen, media);
    EXPECT_EQ(source->asked, 0);
    // Two callers met the missing folder, one under the lock and one on a worker, and still a
    // single search runs. Afterwards the path and the name taken from it are both new.
    loop.runPending();
    EXPECT_EQ(source->asked, 1);
    EXPECT_EQ(source->path(), media + " moved");
    EXPECT_EQ(source->displayName(), "My Clips moved");
}

TEST_F(FolderSource, WhatAClipLacksIsScheduledOnceAndASelectedClipGoesFirst)
{
    struct Info : LumoClipInfoWorkItem {
        using LumoClipInfoWorkItem::LumoClipInfoWorkItem;
    };
    struct Preview : LumoPreviewWorkItem {
        // Without a future given, hold_ is not valid and perform() returns at once. With one, the
        // item occupies the worker until the test fulfils the promise.
        Preview(std::shared_ptr<LumoMediaObject> clip, std::shared_future<void> hold = {})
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
    struct Scheduling : MXFFileSource {
        using MXFFileSource::MXFFileSource;
        std::shared_ptr<LumoWorkItem> createClipInfoTaskForClip(LumoMediaObject& clip) override
        {
            return std::make_shared<Info>(clip.shared_from_this());
        }
        std::shared_ptr<LumoWorkItem> createPreviewerForClip(LumoMediaObject& clip) override
        {
            return std::make_shared<Preview>(clip.shared_from_this());
        }
    };
    auto const source = std::make_shared<Scheduling>("My Clips", media);
    // Has to come before synchronise(), which would otherwise queue items of its own and spoil the
    // exact queue contents compared below.
    source->setPopulateOnSync(false);
    source->synchronise();
    MXFFileSource::Clips const clips = source->files();
    std::shared_ptr<LumoConversionWorker> const worker = source->worker();
    // The worker is kept busy on a preview of the last clip.
    std::promise<void> release;
    worker->scheduleWorkItem(std::make_shared<Preview>(clips[2], release.get_future().share()));
    // Index 0 is the item being worked on. Waiting for it makes sure that the held preview has
    // left the queue, so what follows from index 1 stays put and can be compared.
    while (!worker->workItemAtIndex(0))
        std::this_thread::yield();
    auto const queue = [&] {
        std::vector<std::string> names;
        for (long index = 1; std::shared_ptr<LumoWorkItem> const item = worker->workItemAtIndex(index); ++index)
            names.push_back(std::string(item->isKindOf(&LumoPreviewWorkItem::itemClass) ? "preview " : "info ") +
                            item->file()->relativePath().value_or("?"));
        return names;
    };

    // No metadata yet: an information item each, once.
    source->populateCache();
    // The second call adds nothing: a clip whose information item is already waiting does not get
    // another.
    source->populateCache();
    EXPECT_EQ(queue(), (std::vector<std::string>{"info /A clip.mxf", "info /B.MXF", "info /Sub folder/C clip.mxf"}));

    // Selected: its preview and a new information item at the head (the
    // worker puts an array at the head last first, so the information runs
    // first); again, the queued preview gives way to a new one.
    for (int selection = 0; selection < 2; ++selection) {
        SCOPED_TRACE(selection);
        // The information item that B.MXF had further back is gone from its old place, so
        // selecting a clip moves its work and does not double it. The second round gives the same
        // four items again.
        source->populateCacheForClip(*clips[1]);
        EXPECT_EQ(queue(), (std::vector<std::string>{"info /B.MXF", "preview /B.MXF", "info /A clip.mxf",
                                                     "info /Sub folder/C clip.mxf"}));
    }
    // A clip whose preview runs gets nothing new.
    source->populateCacheForClip(*clips[2]);
    EXPECT_EQ(queue().size(), 4u);
    // The queued items are cancelled first and the main loop is served while
    // waiting: a metadata item the worker starts meanwhile waits for it.
    release.set_value();
    // The promise has to be fulfilled first: the running preview waits for it, and stopping the
    // worker waits for the running item, so the other way round neither would end.
    source->stopWorkerAndWait();
}

TEST(SourceFactory, AFolderScoresFiftyAndTheEarlierOfEqualScoresWins)
{
    TemporaryFolder folder;
    LumoFileSourceFabricator files;
    std::string const url = LumoExtensions::fileURLString(folder.path() + "/With blank", true);
    fs::create_directory(folder.path() + "/With blank");
    struct Case {
        std::string url;
        int score;
    };
    // Only a file URL without a host that names an existing folder scores. The http and the host
    // case use the path of a folder that exists, so it is the form of the URL that turns them
    // down.
    Case const cases[] = {
        {url, 50},
        {LumoExtensions::fileURLString(folder.path() + "/missing", true), 0},
        {"http://example.org" + folder.path() + "/", 0},
        {"file://host" + folder.path(), 0},
        {"", 0},
    };
    LumoSourceFactory factory;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(files.scoreForURL(c.url), c.score);
        EXPECT_EQ(factory.sourcesForURL(c.url).size(), c.score > 0 ? 1u : 0u);
    }
    LumoSourceFactory::Sources const made = factory.sourcesForURL(url);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made.front()->pathNoValidate(), folder.path() + "/With blank");
    EXPECT_EQ(made.front()->displayName(), "With blank");
    EXPECT_EQ(factory.sourceForType(2), nullptr);

    // A later fabricator of the same score never wins.
    struct Rival : LumoFileSourceFabricator {
        // Inherits the score, so both fabricators offer the same for the URL. The counter shows
        // whether the factory ever asked this one to build a source.
        int asked = 0;
        Sources sourcesForURL(std::string const& url) override
        {
            ++asked;
            return LumoFileSourceFabricator::sourcesForURL(url);
        }
    };
    auto rival = std::make_unique<Rival>();
    // Taken before the pointer is moved into the factory, which owns the fabricator from then on.
    // The raw pointer can be used as long as the factory lives, here to the end of the test.
    Rival* const seen = rival.get();
    factory.registerFabricator(std::move(rival));
    EXPECT_EQ(factory.sourcesForURL(url).size(), 1u);
    EXPECT_EQ(seen->asked, 0);
}
