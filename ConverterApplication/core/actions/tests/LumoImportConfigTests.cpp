// The import configuration's choices: the sound channels a movie gets, its
// extension, its folder (one per medium, found again by its marker) and its
// free name with a placeholder; and the completion's renaming, media and
// interchange document.
#include "ConverterApplication/core/actions/LumoImportConfigCategory.h"
#include "ConverterApplication/core/store/cache/LumoImportPlaceholders.h"

#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"

#include "ConverterApplication/core/actions/LumoImportActionsCategory.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

// The clip's properties save their sound settings to the catalogue.
using ImportConfigCatalogue = CatalogueTest;

// The expected mask has one bit per sound channel, while the clip stores one bit per pair. Pair k
// stands for channels 2k and 2k+1, and it counts only when the clip has both of them.
TEST_F(ImportConfigCatalogue, OnlyMonitoredPairsTheClipHasBothChannelsOf)
{
    struct Case {
        std::int64_t channels;
        std::int32_t monitoredPairs; // bit k: pair k
        std::uint32_t bitmap;
    };
    // Traced: pairs 0b0010 is pair 1, so channels 2 and 3, giving 0xC. With four channels, pair 2
    // would need channels 4 and 5 and gives nothing. With three channels, pair 1 lacks channel 3,
    // so 0b0011 leaves only pair 0, 0x3. A lone channel makes no pair, hence 0x0.
    Case const cases[] = {
        {4, 0b0010, 0xC}, {4, 0b0100, 0x0}, {4, 0b0011, 0xF}, {1, 0b0001, 0x0}, {3, 0b0011, 0x3},
        {8, 0b1111, 0xFF}, {8, 0b1010, 0xCC}, {8, 0b0000, 0x0}, {0, 0b1111, 0x0},
    };
    Foundation::UserDefaults& defaults = LumoDefaults::sharedDefaults().userDefaults();
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, pairs " << c.monitoredPairs);
        auto const clip = std::make_shared<FakeClip>("/media/C0001.MXF");
        clip->setDisplayPropertiesFromDictionary({{"MXFClipChannelCount", Foundation::Value(c.channels)}},
                                                 std::nullopt, false);
        // Despite its name, this setter is given pairs, not channels: 0b1010 here means channels
        // 2, 3, 6 and 7, which come back as 0xCC.
        clip->properties()->setSoundChannelBitmap(c.monitoredPairs);
        LumoFullResConversionWorkItem const item(clip);
        // The defaults are shared by the whole process, so the key is set and removed within each
        // row; otherwise the second expectation would still see the restriction.
        ASSERT_TRUE(defaults.setObject(Foundation::Value(true), "ImportOnlyMonitoredAudioChannels"));
        EXPECT_EQ(LumoImportConfigCategory().importAudioBitmapForWorkItem(item), c.bitmap);
        // By default every channel.
        defaults.removeObject("ImportOnlyMonitoredAudioChannels");
        // Without the setting the mask is all ones whatever the clip holds, even for the row with
        // no channels, so callers can't read a channel count from it.
        EXPECT_EQ(LumoImportConfigCategory().importAudioBitmapForWorkItem(item), 0xFFFFFFFFu);
    }
}

// An existing "mov" extension is recognised in either case and kept as written. Another extension
// isn't replaced but followed by ".mov", so "Clip.MXF" becomes "Clip.MXF.mov". Spaces, brackets
// and colons in the name pass through unchanged.
TEST(ImportConfig, MoviesEndInMovOnce)
{
    struct Case {
        char const* path;
        char const* expected;
    };
    Case const cases[] = {
        {"/out/Clip", "/out/Clip.mov"},          {"/out/Clip.mov", "/out/Clip.mov"},
        {"/out/Clip.MOV", "/out/Clip.MOV"},      {"/out/Clip.MXF", "/out/Clip.MXF.mov"},
        {"/out/Clip (1)", "/out/Clip (1).mov"},  {"/out/Clip_00:01", "/out/Clip_00:01.mov"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(LumoImportConfigCategory::private_fileWithMovExtension(c.path), c.expected) << c.path;
}

namespace {

// One setting of the application's defaults for a scope.
struct ImportSetting {
    // Writes to the shared defaults at once, so code under test sees the value for as long as this
    // object lives.
    ImportSetting(char const* key, Foundation::Value value) : key_(key)
    {
        LumoDefaults::sharedDefaults().userDefaults().setObject(std::move(value), key_);
    }
    // Removes the key and doesn't put back an earlier value. When two settings of one key overlap,
    // the end of the inner one leaves the key unset for the rest of the outer one's scope.
    ~ImportSetting() { LumoDefaults::sharedDefaults().userDefaults().removeObject(key_); }
    // A copy would remove the key at its own end while the original is still meant to hold it.
    ImportSetting(ImportSetting const&) = delete;
    ImportSetting& operator=(ImportSetting const&) = delete;

private:
    std::string key_;
};

// A source of one clip folder with the medium's name and identifier.
struct MediumSource : FakeFileSource {
    using FakeFileSource::FakeFileSource;
    // Null stands for a medium that reports no identifier; a test sets it after construction, and
    // the override hands it on unchanged.
    std::optional<std::string> identifier;
    std::optional<std::string> deviceMediaId() const override { return identifier; }
};

struct ImportMedium {
    // The comma expression in the initialiser creates the root directory before the clip folder is
    // built in it, then yields the root as that folder's argument. The source over the same root
    // is made afterwards, in the body.
    ImportMedium(std::string const& root, std::string const& name, std::optional<std::string> identifier,
                 std::string const& title = "Harbour")
        : folder((std::filesystem::create_directories(root), root), fakeClipDocument(title))
    {
        medium = std::make_shared<MediumSource>(root);
        medium->setName(name);
        medium->identifier = std::move(identifier);
        medium->addClip(folder.clip);
        folder.merge();
    }
    FakeClipFolder folder;
    std::shared_ptr<MediumSource> medium;
};

// A marker that is missing gives a stream that fails to open and so an empty string. An absent
// marker and an empty one therefore look alike to the callers, who expect "" for a folder without
// a marker.
std::string importMarkerOf(std::string const& folder)
{
    std::ifstream in(folder + "/.ombra_mediaid", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns the reason of the failure, so a test can compare the whole message. Only Foundation
// exceptions are caught; another type passes through and fails the test. An action that succeeds
// gives "(no failure)", which matches no expected message.
std::string importRefusal(auto&& action)
{
    try {
        action();
    } catch (Foundation::Exception const& failure) {
        return failure.reason();
    }
    return "(no failure)";
}

// An import folder (no folder per medium) and a medium with one clip; a
// finished import is the fixture movie in the item's placeholder.
struct CompletionScene {
    // The order of the members matters: the settings and the medium below take their paths from
    // these two folders, so the folders must be built first. They are also destroyed last, after
    // the settings are gone.
    TemporaryFolder const base, media;
    ImportSetting const directory{"ImportDirectory", Foundation::Value(base.path())};
    ImportSetting const noFolder{"UseDiscNameForClipsFolder", Foundation::Value(false)};
    ImportMedium const medium{media.path() + "/media", "Disc", std::nullopt};
    std::string const movie = fixturePath("qt_ff_dv25_625.mov");
    void finished(LumoImportWorkItem& item) const
    {
        // Overwriting is needed because a request normally leaves an empty placeholder at this
        // path. When files are to be overwritten there is none, and the copy creates the file.
        std::filesystem::copy_file(movie, item.importedFilePlaceholderPath(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
};

} // namespace

// Each row asks for one import location and checks the name against the title, the option that is
// switched on and the subclip. The same call also fills in the item's directory, file name and
// placeholder, which are checked with it.
TEST_F(ImportConfigCatalogue, MovieNamesComeFromTitlesAndTheOptions)
{
    // The rows share this folder, so each must expect a different name: a placeholder left by one
    // row would push an equal name in a later row on to " (1)".
    TemporaryFolder const base;
    ImportSetting const directory("ImportDirectory", Foundation::Value(base.path()));
    ImportSetting const noFolder("UseDiscNameForClipsFolder", Foundation::Value(false));
    struct Case {
        char const* name;
        char const* title;
        char const* option; // set to YES, or null
        bool subclip;
        std::string expected;
    };
    // Slashes and colons each become a dash, so "A/B: C" gives "A-B- C". The parts are joined by
    // underscores: medium, title, in and out timecodes without their colons, then the subclip's
    // index. "Pier.mxf" loses its extension before ".mov" is added, unlike the bare extension
    // helper, which would keep both.
    Case const cases[] = {
        {"a title with a slash and a colon", "A/B: C", nullptr, false, "A-B- C.mov"},
        {"a subclip's index", "Clip", nullptr, true, "Clip_2.mov"},
        {"a subclip's timecodes", "Clip", "UseTimecodeInFilename", true, "Clip_01001000_01002000_2.mov"},
        {"the medium's name", "Clip", "UseDiscNameInFilename", false, "Disc-1_Clip.mov"},
        {"the UMID", "Clip", "UseUMIDInFilename", false, std::string("Clip_") + FakeClipUMID + ".mov"},
        {"no title: the file name", "", nullptr, false, "C0001.mov"},
        {"a title ending in the clip's extension", "Pier.mxf", nullptr, false, "Pier.mov"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting can't be copied, so it is built in place inside the optional. It ends with
        // the row, and the next row starts with the option unset again.
        std::optional<ImportSetting> const option =
            c.option ? std::make_optional<ImportSetting>(c.option, Foundation::Value(true)) : std::nullopt;
        TemporaryFolder const media;
        ImportMedium const m(media.path() + "/media", "Disc/1", std::nullopt, c.title);
        LumoFullResConversionWorkItem item(m.folder.clip);
        if (c.subclip) {
            auto const selection = LumoSubclip::subclipWithDictionary(LumoProperties{
                {"frameIn", Foundation::Value(std::int64_t(250))}, {"frameOut", Foundation::Value(std::int64_t(500))}});
            // The file name shows these display strings, not the frame numbers: "01:00:10:00"
            // turns into "01001000".
            selection->setDisplayIn("01:00:10:00");
            selection->setDisplayOut("01:00:20:00");
            selection->setIndexWithInt(2);
            item.setSelection(selection);
        }
        std::string const path = LumoImportConfigCategory().importLocationForWorkItem(item);
        EXPECT_EQ(path, base.path() + "/" + c.expected);
        EXPECT_EQ(item.importDirectory(), base.path());
        // This is the bare file name, relative to the import directory, not a full path.
        EXPECT_EQ(item.importedFilePath(), c.expected);
        // The placeholder reserves the name, empty.
        EXPECT_TRUE(std::filesystem::exists(item.importedFilePlaceholderPath()));
        EXPECT_EQ(std::filesystem::file_size(item.importedFilePlaceholderPath()), 0u);
        // The final name must stay free until the completion renames the placeholder to it.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // A name of nothing at all.
    ImportSetting const noTitle("UseClipTitleInFilename", Foundation::Value(false));
    // With titles switched off above and a clip built without a path, both sources of a name are
    // empty, so the request has to refuse instead of producing a bare ".mov".
    LumoFullResConversionWorkItem nameless(std::make_shared<FakeClip>());
    EXPECT_EQ(importRefusal([&] { LumoImportConfigCategory().importLocationForWorkItem(nameless); }),
              "The clip being imported has neither a filename nor a title attribute");
}

// The rows run in order against one import folder and build on each other. "Disc" is created and
// marked id-A; id-B then finds a foreign marker there and moves to "Disc-1"; id-A later matches
// its own marker and returns to "Disc". A folder per medium is the default, as no setting asks for
// it here.
TEST_F(ImportConfigCatalogue, EachMediumGetsAFolderThatItsMarkerFindsAgain)
{
    TemporaryFolder const base, media;
    ImportSetting const directory("ImportDirectory", Foundation::Value(base.path()));
    struct Case {
        char const* name;
        char const* medium;
        std::optional<std::string> identifier;
        char const* folder;
        char const* marker;
    };
    // This folder exists without a marker before its medium comes along, so the row that adopts it
    // must find the identifier written into it afterwards.
    std::filesystem::create_directories(base.path() + "/Hand made");
    Case const cases[] = {
        {"the first disc", "Disc", "id-A", "Disc", "id-A"},
        {"another disc of that name", "Disc", "id-B", "Disc-1", "id-B"},
        {"the first disc again", "Disc", "id-A", "Disc", "id-A"},
        {"a source without an identifier shares a marked folder", "Disc", std::nullopt, "Disc", "id-A"},
        {"a folder made by hand is adopted", "Hand made", "id-C", "Hand made", "id-C"},
        {"a folder without a marker stays without", "Folder", std::nullopt, "Folder", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's index names the medium's root, since several rows share a medium name and
        // would otherwise share a root too.
        ImportMedium const m(media.path() + "/" + std::to_string(&c - cases), c.medium, c.identifier);
        LumoFullResConversionWorkItem item(m.folder.clip);
        std::string const path = LumoImportConfigCategory().importLocationForWorkItem(item);
        std::string const folder = base.path() + "/" + c.folder;
        EXPECT_EQ(path, folder + "/Harbour.mov");
        // The row without an identifier must leave the marker id-A as it was: sharing a folder
        // doesn't claim it.
        EXPECT_EQ(importMarkerOf(folder), c.marker);
        // Rows that return to "Disc" expect plain "Harbour.mov" again; a placeholder still there
        // would make it "Harbour (1).mov".
        std::filesystem::remove(item.importedFilePlaceholderPath());
    }
    // Media named after nothing, or after the folder itself or its parent,
    // get folders of their own inside the base.
    struct Named {
        char const* medium;
        char const* folder;
    };
    int row = 0;
    // The first three names fall back to the same folder and can share it without a "-1", because
    // the identifier is made from the expected folder name and so matches its marker. A leading
    // dot is dropped. In a folder name a control character becomes a dash and a slash becomes a
    // colon, whereas a slash in a movie name becomes a dash.
    for (Named const n : {Named{".", "<not localized - Untitled>"}, Named{"..", "<not localized - Untitled>"},
                          Named{"", "<not localized - Untitled>"}, Named{".hidden", "hidden"},
                          Named{"a\u0001b/c", "a-b:c"}}) {
        SCOPED_TRACE(n.medium);
        ImportMedium const m(media.path() + "/named" + std::to_string(row++), n.medium,
                             std::string("id-") + n.folder);
        LumoFullResConversionWorkItem item(m.folder.clip);
        EXPECT_EQ(LumoImportConfigCategory().importLocationForWorkItem(item),
                  base.path() + "/" + n.folder + "/Harbour.mov");
        std::filesystem::remove(item.importedFilePlaceholderPath());
    }
    // Had ".." been used as it stands, the marker would have landed in the parent of the import
    // folder.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(base.path()).parent_path() / ".ombra_mediaid"));

    // Beside the clip's file, and an import folder that is gone.
    {
        // With this setting off, the medium's folder is made beside the clip's file, although the
        // import directory is still set. The block ends the setting before the missing directory
        // is tested, which needs the import directory in use.
        ImportSetting const beside("ConvertToOutputDirectory", Foundation::Value(false));
        ImportMedium const m(media.path() + "/beside", "Card", std::nullopt);
        LumoFullResConversionWorkItem besideItem(m.folder.clip);
        EXPECT_EQ(LumoImportConfigCategory().importLocationForWorkItem(besideItem),
                  media.path() + "/beside/Card/Harbour.mov");
    }
    // Replaces the value of the same key set at the top of the test. The path is never created, so
    // the request must refuse, naming the directory with the home folder shortened to a tilde.
    ImportSetting const gone("ImportDirectory", Foundation::Value(base.path() + "/gone"));
    ImportMedium const m(media.path() + "/gone", "Disc", std::nullopt);
    LumoFullResConversionWorkItem goneItem(m.folder.clip);
    EXPECT_EQ(importRefusal([&] { LumoImportConfigCategory().importLocationForWorkItem(goneItem); }),
              "<not localized - The import directory at '" +
                  LumoDefaults::abbreviatingWithTilde(base.path() + "/gone") +
                  "' is missing. Please reset it in the Preferences window.>");
}

// Names are settled twice. The request picks a free " (n)" name and reserves it with a
// placeholder; the completion renames that file and, if the name was taken in between, adds "_1".
// Both steps are followed here for finished, failed and overwriting imports.
TEST_F(ImportConfigCatalogue, FreeNamesAtTheRequestAndAtTheCompletion)
{
    CompletionScene const scene;
    TemporaryFolder const& base = scene.base;
    ImportMedium const& m = scene.medium;
    std::string const& movie = scene.movie;
    auto const finished = [&](LumoImportWorkItem& item) { scene.finished(item); };
    // A movie of that name is there: the next name.
    std::ofstream(base.path() + "/Harbour.mov") << "earlier";
    // All three items come from the same clip and so want the same name; only the files in the
    // folder tell them apart.
    LumoFullResConversionWorkItem first(m.folder.clip), second(m.folder.clip), third(m.folder.clip);
    EXPECT_EQ(LumoImportConfigCategory().importLocationForWorkItem(first), base.path() + "/Harbour (1).mov");
    // A second request before the first finishes gets a name of its own:
    // the first's placeholder holds its name.
    EXPECT_EQ(LumoImportConfigCategory().importLocationForWorkItem(second), base.path() + "/Harbour (2).mov");
    finished(first);
    finished(second);
    LumoImportActionsCategory::CompletionSettings settings;
    settings.createFinalCutProXML = true;
    EXPECT_EQ(LumoImportActionsCategory(nullptr, settings).runImportCompletionActionsForWorkItem(first),
              base.path() + "/Harbour (1).mov");
    // A name something else took meanwhile: the completion's "_1".
    std::ofstream(base.path() + "/Harbour (2).mov") << "taken";
    // The completion's suffix goes after the name the request chose and before the extension, so
    // "Harbour (2).mov" becomes "Harbour (2)_1.mov", and the file that took the name stays.
    EXPECT_EQ(LumoImportActionsCategory(nullptr, settings).runImportCompletionActionsForWorkItem(second),
              base.path() + "/Harbour (2)_1.mov");
    for (char const* name : {"Harbour (1).mov", "Harbour (2)_1.mov"}) {
        SCOPED_TRACE(name);
        std::string const path = base.path() + "/" + name;
        EXPECT_EQ(ffprobeVideoPacketCount(path), ffprobeVideoPacketCount(movie)) << "the media follow the movie";
        // The document lies beside the movie and follows its final name, including a "_1" added by
        // the completion.
        std::string const document = std::filesystem::path(path).replace_extension("xml").string();
        // The quotes are needed for the spaces and brackets in these names. Run this way xmllint
        // prints only complaints, so its output must be empty as well as its status zero.
        CommandOutput const lint = runCommand("xmllint --noout '" + document + "' 2>&1");
        EXPECT_EQ(lint.status, 0) << lint.text;
        EXPECT_EQ(lint.text, "");
    }
    // A cancelled or failed import leaves nothing.
    EXPECT_EQ(LumoImportConfigCategory().importLocationForWorkItem(third), base.path() + "/Harbour (3).mov");
    finished(third);
    // An exception stored in the item marks the import as failed. The completion doesn't throw it
    // again but returns an empty path and removes the placeholder, even though a whole movie was
    // already written there.
    third.setException(Foundation::Exception("Import Error", "failed"));
    EXPECT_EQ(LumoImportActionsCategory(nullptr, settings).runImportCompletionActionsForWorkItem(third), "");
    EXPECT_FALSE(std::filesystem::exists(third.importedFilePlaceholderPath()));
    EXPECT_FALSE(std::filesystem::exists(base.path() + "/Harbour (3).mov"));

    // Overwriting: no placeholder at the request, the movie replaced.
    ImportSetting const overwrite("OverwriteFiles", Foundation::Value(true));
    LumoFullResConversionWorkItem replacing(m.folder.clip);
    // "Harbour.mov" has existed since the start of the test, yet the request returns it, as an
    // existing file doesn't count as taken when overwriting.
    EXPECT_EQ(LumoImportConfigCategory().importLocationForWorkItem(replacing), base.path() + "/Harbour.mov");
    EXPECT_FALSE(std::filesystem::exists(replacing.importedFilePlaceholderPath()));
    finished(replacing);
    // The request followed the stored default, while the completion is given its own settings, so
    // overwriting has to be switched on in both places.
    settings.overwriteFiles = true;
    settings.createFinalCutProXML = false;
    settings.makeImportedTimecodeTrackVisible = true;
    EXPECT_EQ(LumoImportActionsCategory(nullptr, settings).runImportCompletionActionsForWorkItem(replacing),
              base.path() + "/Harbour.mov");
    // The old file held only the word "earlier", so a matching packet count shows that its content
    // was replaced.
    EXPECT_EQ(ffprobeVideoPacketCount(base.path() + "/Harbour.mov"), ffprobeVideoPacketCount(movie));
}

TEST_F(ImportConfigCatalogue, NamesTakenLinksAndStrangeMarkersAreNeverFollowed)
{
    TemporaryFolder const base, media, outside;
    ImportSetting const directory("ImportDirectory", Foundation::Value(base.path()));
    ImportSetting const noFolder("UseDiscNameForClipsFolder", Foundation::Value(false));
    ImportMedium const m(media.path() + "/media", "Disc", std::nullopt);

    // Every candidate taken (three of them here).
    for (char const* name : {"Harbour.mov", "Harbour (1).mov", "Harbour (2).mov"})
        std::ofstream(base.path() + "/" + name) << "taken";
    LumoFullResConversionWorkItem exhausted(m.folder.clip);
    // The constructor's argument limits how many candidates are tried. With three, these are
    // "Harbour.mov", "Harbour (1).mov" and "Harbour (2).mov", all taken, so the request gives up
    // instead of searching on.
    EXPECT_EQ(importRefusal([&] { LumoImportConfigCategory(3).importLocationForWorkItem(exhausted); }),
              "Abandoned attempt to generate a unique output filename");
    // Frees the names again, so that the link alone can explain why the next request moves on to "
    // (1)".
    for (char const* name : {"Harbour.mov", "Harbour (1).mov", "Harbour (2).mov"})
        std::filesystem::remove(base.path() + "/" + name);

    // A link planted where the placeholder goes: left alone, with the file
    // it points at, and the next name taken.
    LumoFullResConversionWorkItem linked(m.folder.clip);
    // A placeholder is called "InProgress-", the item's number, a dash and the final name. The
    // number is known before the request, which lets the test occupy that very path.
    std::string const planted = base.path() + "/InProgress-" + std::to_string(linked.workItemID()) + "-Harbour.mov";
    std::ofstream(outside.path() + "/victim") << "keep";
    std::filesystem::create_symlink(outside.path() + "/victim", planted);
    EXPECT_EQ(LumoImportConfigCategory().importLocationForWorkItem(linked), base.path() + "/Harbour (1).mov");
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
    std::ifstream victim(outside.path() + "/victim");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(victim)), std::istreambuf_iterator<char>()), "keep");

    // Markers that are no markers read as missing, at once.
    std::string const fifo = media.path() + "/fifo";
    std::filesystem::create_directories(fifo);
    // Opening a pipe for reading normally blocks until a writer appears, and there is none here. A
    // reader that simply opened the marker would hang the test.
    ASSERT_EQ(::mkfifo((fifo + "/.ombra_mediaid").c_str(), 0600), 0);
    std::string const large = media.path() + "/large";
    std::filesystem::create_directories(large);
    // One mebibyte of text, far longer than the identifiers used here, must be refused rather than
    // returned as an identifier.
    std::ofstream(large + "/.ombra_mediaid") << std::string(1 << 20, 'x');
    std::string const link = media.path() + "/link";
    std::filesystem::create_directories(link);
    // The link's target holds a well-formed identifier, so a null result can only come from the
    // link being refused, not from its content.
    std::ofstream(outside.path() + "/marker") << "id-A";
    std::filesystem::create_symlink(outside.path() + "/marker", link + "/.ombra_mediaid");
    for (std::string const& folder : {fifo, large, link})
        EXPECT_EQ(LumoImportConfigCategory::private_readDeviceMediaIDFromClipsDirectory(folder), std::nullopt) << folder;
    // Written beside and renamed: a link there is replaced, not followed.
    LumoImportConfigCategory::private_writeDeviceMediaID("id-B", link);
    EXPECT_FALSE(std::filesystem::is_symlink(link + "/.ombra_mediaid"));
    EXPECT_EQ(LumoImportConfigCategory::private_readDeviceMediaIDFromClipsDirectory(link), "id-B");
    std::ifstream marker(outside.path() + "/marker");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(marker)), std::istreambuf_iterator<char>()), "id-A");
}

// Several items of one request pass the same listing object along, and each must still avoid names
// that another writer reserved after the folder was listed.
TEST_F(ImportConfigCatalogue, OneRequestsItemsShareAListingYetSeeWhatOthersBeginMeanwhile)
{
    TemporaryFolder const base, media;
    ImportSetting const directory("ImportDirectory", Foundation::Value(base.path()));
    ImportSetting const noFolder("UseDiscNameForClipsFolder", Foundation::Value(false));
    ImportMedium const m(media.path() + "/media", "Disc", std::nullopt);
    auto const plant = [&](std::string const& name) { std::ofstream(base.path() + "/" + name) << ""; };
    // Names that only look like placeholders of "Harbour.mov" take nothing.
    for (char const* name : {"InProgress-x1-Harbour.mov", "InProgress--Harbour.mov", "InProgress-12-3-Harbour.mov",
                             "InProgress-12Harbour.mov", "InProgress-12-", "Harbour.mov.InProgress-1-"})
        plant(name);
    // Must outlive the loop, since every step's request is given this same object.
    LumoImportPlaceholders::BeingWritten request;
    struct Step {
        char const* plantedBefore; // by another writer, after the request's listing
        char const* expected;
    };
    // Traced: the first step reserves the plain name. The second finds that taken and (1) planted,
    // so it gets (2). The third passes over all of these to (3), and the fourth skips the newly
    // planted (4) to reach (5).
    Step const steps[] = {
        {nullptr, "Harbour.mov"},
        // Another process began "Harbour (1).mov" after the request listed
        // the folder: the next name.
        {"InProgress-900-Harbour (1).mov", "Harbour (2).mov"},
        // Its own placeholders and the other writer's are both still known.
        {nullptr, "Harbour (3).mov"},
        {"InProgress-901-Harbour (4).mov", "Harbour (5).mov"},
    };
    // Holding the items by pointer keeps them all alive to the end of the test without moving them
    // as the vector grows.
    std::vector<std::unique_ptr<LumoFullResConversionWorkItem>> items;
    for (Step const& step : steps) {
        SCOPED_TRACE(step.expected);
        if (step.plantedBefore)
            plant(step.plantedBefore);
        items.push_back(std::make_unique<LumoFullResConversionWorkItem>(m.folder.clip));
        EXPECT_EQ(LumoImportConfigCategory().importLocationForWorkItem(*items.back(), &request),
                  base.path() + "/" + step.expected);
        EXPECT_TRUE(std::filesystem::is_regular_file(items.back()->importedFilePlaceholderPath()));
        // The question is asked with the final path, which doesn't exist yet; the answer comes
        // from a placeholder for that name in the same folder.
        EXPECT_TRUE(LumoImportPlaceholders::isBeingWritten(base.path() + "/" + step.expected));
    }
    EXPECT_FALSE(LumoImportPlaceholders::isBeingWritten(base.path() + "/Harbour (6).mov"));
    // A file of exactly this name exists, but no placeholder stands for it, so existing isn't the
    // same as being written.
    EXPECT_FALSE(LumoImportPlaceholders::isBeingWritten(base.path() + "/Harbour.mov.InProgress-1-"));
    EXPECT_TRUE(LumoImportPlaceholders::isBeingWritten(base.path() + "/3-Harbour.mov"));
}

TEST(ImportConfig, TheSpaceAvailableIsWhatDfShows)
{
    TemporaryFolder const folder;
    // Asks for the available space in single bytes; the last line is the figure, after the column
    // heading.
    CommandOutput const df = runCommand("df -B1 --output=avail '" + folder.path() + "' | tail -1");
    std::optional<std::uint64_t> const available = LumoVolumeUtilities::volumeAvailableSpace(folder.path());
    ASSERT_TRUE(available);
    // The two reads a moment apart, on a disk others write to.
    double const shown = std::stod(df.text);
    // The tolerance is one percent or 64 MiB, whichever is larger; the percentage takes over above
    // 6400 MiB available.
    EXPECT_NEAR(double(*available), shown, std::max(shown / 100, 64.0 * 1024 * 1024));
    // Space open to ordinary users can't exceed the free space, part of which a file system may
    // reserve. An unreadable free space counts as zero and so fails the check unless nothing is
    // available.
    EXPECT_LE(*available, LumoVolumeUtilities::volumeFreeSpace(folder.path()).value_or(0));
}

// Two failures are provoked at different points of the completion: sending, after the rename and
// the document, and the rename itself. In both the imported movie must survive, first under its
// final name, then under its placeholder.
TEST_F(ImportConfigCatalogue, CompletionFailuresComeAfterWhatIsDoneAndKeepTheMovie)
{
    CompletionScene const scene;
    TemporaryFolder const& base = scene.base;
    ImportMedium const& m = scene.medium;
    std::string const& movie = scene.movie;
    auto const finished = [&](LumoImportWorkItem& item) { scene.finished(item); };
    // Sending without the editing application running fails once the movie
    // and its document are in place; the media name the final file.
    LumoFullResConversionWorkItem sent(m.folder.clip);
    std::string const path = LumoImportConfigCategory().importLocationForWorkItem(sent);
    finished(sent);
    sent.setProjectName(std::string("Evening News"));
    LumoImportActionsCategory::CompletionSettings settings;
    settings.createFinalCutProXML = settings.sendFilesToFinalCutPro = true;
    EXPECT_EQ(importRefusal([&] { LumoImportActionsCategory(nullptr, settings).runImportCompletionActionsForWorkItem(sent); }),
              "<not localized - Final Cut Pro must be running for Skiffa to successfully send it a clip>");
    // The placeholder is gone although the call threw, which shows that the rename came before the
    // attempt to send.
    EXPECT_FALSE(std::filesystem::exists(sent.importedFilePlaceholderPath()));
    // The movie refers to media outside itself, and ffprobe doesn't follow such references unless
    // enable_drefs is set. Counting frames makes it decode the video, so a reference to the old
    // placeholder name would show up as missing frames.
    CommandOutput const frames = runCommand("ffprobe -v error -enable_drefs 1 -count_frames -select_streams v:0 "
                                            "-show_entries stream=nb_read_frames -of csv=p=0 '" + path + "'");
    ASSERT_FALSE(frames.lines.empty());
    EXPECT_EQ(frames.lines.front(), std::to_string(ffprobeVideoPacketCount(movie))) << "every frame read through "
                                                                                      "the movie's references";
    EXPECT_EQ(runCommand("xmllint --noout '" + std::filesystem::path(path).replace_extension("xml").string() + "'")
                  .status,
              0);

    // A folder that refuses the move: the movie stays under its placeholder.
    LumoFullResConversionWorkItem refused(m.folder.clip);
    LumoImportConfigCategory().importLocationForWorkItem(refused);
    finished(refused);
    // Clears the document and sending options, so that the refused rename is the only failure left
    // to report.
    settings = {};
    // The message names the placeholder, because that is where the movie still lies after the
    // failed move.
    std::string const expected = "<not localized - Failed to rename the imported clip at \"" +
                                 LumoDefaults::abbreviatingWithTilde(refused.importedFilePlaceholderPath()) + "\">";
    auto const attempt = [&] {
        return importRefusal(
            [&] { LumoImportActionsCategory(nullptr, settings).runImportCompletionActionsForWorkItem(refused); });
    };
    ::chmod(base.path().c_str(), 0555);
    // Renaming needs write permission on the folder, not on the file, so taking it away is enough
    // to refuse the move for an ordinary user.
    if (::geteuid() != 0) {
        EXPECT_EQ(attempt(), expected);
    } else {
        // Root writes anywhere: the completion runs in a child that gave root up.
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        // The group is given up before the user, since without root the group could no longer be
        // changed. The child leaves through _exit, which skips the destructors that would
        // otherwise clean up settings and folders the parent is still using.
        if (child == 0) {
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(2);
            ::_exit(attempt() == expected ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Exit code 0 means the expected message, 1 another outcome and 2 that root couldn't be
        // given up; a child ended by a signal fails as well.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ::chmod(base.path().c_str(), 0755);
    EXPECT_TRUE(std::filesystem::exists(refused.importedFilePlaceholderPath()));
    EXPECT_FALSE(std::filesystem::exists(refused.absoluteImportedFilePath()));
}
