// The application's settings over defaults in a temporary folder: every
// registered key with its default and accessor, the derived folders, the
// example file name, the notifications and the private scratch folder.
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/store/settings/tests/TestHome.h"

#include "Devices/Volumes.h"
#include "Foundation/NotificationCenter.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

using Foundation::Value;
namespace fs = std::filesystem;

namespace {

// Settings of their own for one test, in a folder of their own.
struct Settings {
    // The order of these three members matters. The defaults store its domain in the folder and
    // the settings keep a reference to the defaults, so each is built after what it needs and
    // destroyed before it.
    TemporaryFolder folder;
    Foundation::UserDefaults defaults{"com.vorn.quel.skiffa", folder.path()};
    LumoDefaults lumo{defaults};
};

std::string const& home()
{
    return testHome();
}

} // namespace

// Checks each row of the table twice, once through the raw defaults and once through the typed
// accessor, and then compares the names in the table with the two lists the class publishes. A new
// registered key therefore needs a row here, or the test fails.
TEST(LumoDefaults, EveryRegisteredKeyHasItsDefaultAndAccessor)
{
    Settings settings;
    LumoDefaults const& d = settings.lumo;
    using Read = std::function<Value()>;
    auto const b = [](bool value) { return Value(value); };
    // The accessor stays null where comparing it would be impossible or misleading.
    // makeFilenamesUnique() is computed from OverwriteFiles and does not read its own key, the
    // root and scratch accessors resolve or create a folder, and some keys have no accessor in the
    // class.
    struct Case {
        char const* key;
        Value registered;
        Read accessor;
    };
    // The folder rows hold while no XDG setting moves the folders, and the scratch row follows
    // TMPDIR, falling back to /tmp when that is unset or empty. FileDisplayMode has three
    // accessors for one value, so its row yields "Image" just when the image accessor is true and
    // both others are false, and "?" for any other combination.
    Case const cases[] = {
        {"ImportDirectory", Value("~/Videos/Vorn Skiffa"), [&] { return Value(*d.importDirectory()); }},
        {"ExportDirectory", Value("~/.cache/Vorn Skiffa"), [&] { return Value(*d.exportDirectory()); }},
        {"ConvertToOutputDirectory", Value(true), [&] { return b(d.convertToOutputDirectory()); }},
        {"OverwriteFiles", Value(false), [&] { return b(d.overwriteFiles()); }},
        {"MakeFilenamesUnique", Value(true), nullptr},
        {"UseDiscNameForClipsFolder", Value(true), [&] { return b(d.useDiscNameForClipsFolder()); }},
        {"UseDiscNameInFilename", Value(false), [&] { return b(d.useDiscNameInFilename()); }},
        {"UseClipTitleInFilename", Value(true), [&] { return b(d.useClipTitleInFilename()); }},
        {"UseUMIDInFilename", Value(false), [&] { return b(d.useUMIDInFilename()); }},
        {"UseTimecodeInFilename", Value(false), [&] { return b(d.useTimecodeInFilename()); }},
        {"UseSubclipIndexInFilename", Value(true), [&] { return b(d.useSubclipIndexInFilename()); }},
        {"ImportFormat", Value(1), [&] { return Value(d.importFormat()); }},
        {"ImportWorkItemsLimit", Value(0), [&] { return Value(d.importWorkItemsLimit()); }},
        {"ClipHandlesEnabled", Value(false), [&] { return b(d.clipHandlesEnabled()); }},
        {"ClipHandlesSeconds", Value(1), [&] { return Value(d.clipHandlesSeconds()); }},
        {"ImportOnlyMonitoredAudioChannels", Value(false), [&] { return b(d.importOnlyMonitoredAudioChannels()); }},
        {"ClearSubclipEnabledFlagAfterImport", Value(false), [&] { return b(d.clearSubclipEnabledFlagAfterImport()); }},
        {"SendFilesToFinalCutPro", Value(true), [&] { return b(d.sendFilesToFinalCutPro()); }},
        {"OpenOutputFile", Value(false), [&] { return b(d.openOutputFile()); }},
        {"PreviewApplication", Value("Final Cut Pro"), [&] { return Value(*d.previewApplication()); }},
        {"DumpFinalCutProImportFile", Value(false), [&] { return b(d.dumpFinalCutProImportFile()); }},
        {"AutoAddFiles", Value(true), [&] { return b(d.autoAddFiles()); }},
        {"AutoConvertFiles", Value(false), [&] { return b(d.autoConvertFiles()); }},
        {"InhibitStartupNotice", Value(false), [&] { return b(d.inhibitStartupNotice()); }},
        {"InitialiseSmartFolder", Value(true), [&] { return b(d.initialiseSmartFolder()); }},
        {"PromptForUserConfiguration", Value(true), [&] { return b(d.promptForUserConfiguration()); }},
        {"WarnIfProCodecsNotInstalled", Value(true), [&] { return b(d.warnIfProCodecsNotInstalled()); }},
        {"OverrideComponentCheck", Value(false), [&] { return b(d.overrideComponentCheck()); }},
        {"ShowOfflineDiscs", Value(true), [&] { return b(d.showOfflineDiscs()); }},
        {"ResolvePersistentSourceAliases", Value(true), [&] { return b(d.resolvePersistentSourceAliases()); }},
        {"EnableFullscreenLyrn", Value(false), [&] { return b(d.enableFullscreenPlaybackFromLyrnDevices()); }},
        {"EnableSaveChangesKlob", Value(false), [&] { return b(d.enableSaveChangesFromKlobSources()); }},
        {"EnablePersistentCache", Value(true), [&] { return b(d.enablePersistentCache()); }},
        {"PersistentRootDirectory", Value("~/.local/share/Vorn Skiffa"), nullptr},
        {"PersistentSpaceLimitPercentage", Value(10.0), [&] { return Value(d.persistentSpaceLimitPercentage()); }},
        {"ScratchDirectory", Value(std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp"), nullptr},
        {"FetchProxiesAutomatically", Value(true), [&] { return b(d.fetchProxiesAutomatically()); }},
        {"ConvertProxyThreshold", Value(60.0), [&] { return Value(d.convertProxyThreshold()); }},
        {"FetchThumbnailsAutomatically", Value(true), [&] { return b(d.fetchThumbnailsAutomatically()); }},
        {"EnableSoundChannel0", Value(true), [&] { return b(d.enableSoundChannel0()); }},
        {"EnableSoundChannel1", Value(true), [&] { return b(d.enableSoundChannel1()); }},
        {"EnableSoundChannel2", Value(true), [&] { return b(d.enableSoundChannel2()); }},
        {"EnableSoundChannel3", Value(true), [&] { return b(d.enableSoundChannel3()); }},
        {"FileDisplayMode", Value("Image"), [&] { return Value(d.imageFileDisplayMode() && !d.listFileDisplayMode() && !d.clipListDisplayMode() ? "Image" : "?"); }},
        {"MetadataDisplayMode", Value(0), [&] { return Value(d.metadataDisplayMode()); }},
        {"ImageOptionsShowTitle", Value(false), [&] { return b(d.imageOptionsShowTitle()); }},
        {"MetadataOverlayShowOverlay", Value(true), [&] { return b(d.metadataOverlayShowOverlay()); }},
        {"MetadataOverlayShowVideoFormat", Value(true), [&] { return b(d.metadataOverlayShowVideoFormat()); }},
        {"MetadataOverlayShowVideoBitRate", Value(true), [&] { return b(d.metadataOverlayShowVideoBitRate()); }},
        {"MetadataOverlayShowAudioDetail", Value(true), [&] { return b(d.metadataOverlayShowAudioDetail()); }},
        {"MetadataOverlayShowEditRate", Value(true), [&] { return b(d.metadataOverlayShowEditRate()); }},
        {"MetadataOverlayShowTimecodeType", Value(true), [&] { return b(d.metadataOverlayShowTimecodeType()); }},
        {"MetadataOverlayShowClipStatus", Value(true), [&] { return b(d.metadataOverlayShowClipStatus()); }},
        {"MetadataOverlayShowProxyStatus", Value(true), [&] { return b(d.metadataOverlayShowProxyStatus()); }},
        {"MetadataOverlayShowSubclipStatus", Value(true), [&] { return b(d.metadataOverlayShowSubclipStatus()); }},
        {"MetadataOverlayShowEssenceMarks", Value(true), [&] { return b(d.metadataOverlayShowEssenceMarks()); }},
        {"ThumbnailMagnification", Value(1.0), nullptr},
        {"FilterStatusShowAllClips", Value(true), [&] { return b(d.filterStatusShowAllClips()); }},
        {"FilterStatusGoodShots", Value(true), [&] { return b(d.filterStatusGoodShots()); }},
        {"FilterStatusKeepShots", Value(true), [&] { return b(d.filterStatusKeepShots()); }},
        {"FilterStatusNoneShots", Value(true), [&] { return b(d.filterStatusNoneShots()); }},
        {"FilterStatusNotGoodShots", Value(false), [&] { return b(d.filterStatusNotGoodShots()); }},
        {"SnapToObjectsInTimeline", Value(true), nullptr},
        {"WarnIfUnsetSubclips", Value(true), nullptr},
        {"ActivityWindowVisible", Value(false), nullptr},
        {"LoggingIncludesMetadata", Value(true), [&] { return b(d.loggingIncludesMetadata()); }},
        {"LoggingIncludesSubclips", Value(true), [&] { return b(d.loggingIncludesSubclips()); }},
        {"ProxyExportSaveFlattened", Value(true), [&] { return b(d.proxyExportSaveFlattened()); }},
    };
    // Collects the row names for the two set comparisons below.
    std::set<std::string> tabled;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key);
        tabled.insert(c.key);
        // Set-up stores nothing under the keys of this table, so what comes back is the registered
        // default.
        EXPECT_EQ(settings.defaults.objectForKey(c.key), c.registered);
        if (c.accessor) {
            EXPECT_EQ(c.accessor(), c.registered);
        }
    }
    // The table names every registered key, and only those.
    std::set<std::string> registered;
    // Unregistered keys are skipped here, as they have no default to compare. Set equality works
    // in both directions: it catches a registered key without a row as well as a row whose key is
    // no longer registered.
    for (LumoDefaults::Key const& key : LumoDefaults::keys())
        if (key.registered)
            registered.insert(key.name);
    EXPECT_EQ(registered, tabled);
    // The dictionary handed to the defaults is built separately from the key list as far as a
    // caller can tell, so its names are held against the same table.
    std::set<std::string> registration;
    for (auto const& entry : LumoDefaults::registrationDictionary())
        registration.insert(entry.first);
    EXPECT_EQ(registration, tabled);

    // Keys read but never registered read as absent; what set-up writes.
    EXPECT_FALSE(d.makeImportedTimecodeTrackVisible());
    // An absent switch reads as false, while an absent array or data value below reads as an empty
    // optional.
    EXPECT_FALSE(d.createFinalCutProXML());
    EXPECT_FALSE(d.ejectDiscAfterAutoConversion());
    EXPECT_FALSE(d.proxyExportShowTimecodeTrack());
    EXPECT_FALSE(d.previewApplications());
    EXPECT_FALSE(d.importDirectoryAlias());
    EXPECT_TRUE(d.loggingIncludesThumbnail());
    // The stored domain must hold just these two entries, which shows that registering a default
    // does not write it. The example name is what the registered options give: title on and
    // subclip index on, the other parts off, hence "Clip Title" and "_1".
    EXPECT_EQ(settings.defaults.persistentDomain(),
              (Foundation::Dictionary{{"DefaultsVersion", Value(1)}, {"ExampleOutputFilename", Value("Clip Title_1.mov")}}));
}

// Covers accessors whose answer is more than the stored value of one key: an inverted switch, a
// master switch, modes that exclude each other, a setter that ignores an empty argument, and
// colours with a fallback.
TEST(LumoDefaults, OptionsThatDependOnOthers)
{
    Settings settings;
    LumoDefaults& d = settings.lumo;
    EXPECT_TRUE(d.makeFilenamesUnique());
    // MakeFilenamesUnique itself is left at its registered true, so the changed answer can come
    // from OverwriteFiles alone.
    settings.defaults.setObject(Value(true), "OverwriteFiles");
    EXPECT_FALSE(d.makeFilenamesUnique());

    settings.defaults.setObject(Value(false), "MetadataOverlayShowOverlay");
    // Stored as true explicitly, to show that the master switch wins over a stored yes as well as
    // over a registered one, which is the case of the essence marks below.
    settings.defaults.setObject(Value(true), "MetadataOverlayShowEditRate");
    EXPECT_FALSE(d.metadataOverlayShowEditRate());
    EXPECT_FALSE(d.metadataOverlayShowEssenceMarks());

    // Choosing one display mode has to end the previous one; the image mode was on by default.
    d.setClipListDisplayMode();
    EXPECT_TRUE(d.clipListDisplayMode());
    EXPECT_FALSE(d.imageFileDisplayMode());
    // An empty name leaves the setting as it was, so the registered application is still returned
    // instead of nothing.
    d.setPreviewApplication(std::nullopt);
    EXPECT_EQ(d.previewApplication(), "Final Cut Pro");

    // Colours: the built-in ones, a stored one, and a stored value that is
    // no colour.
    EXPECT_EQ(d.statusColourForOK(), (LumoColour{1, 0, 0, 0.6}));
    EXPECT_EQ(d.statusColourForKeep(), (LumoColour{1, 0.5, 0, 0.6}));
    EXPECT_EQ(d.statusColourForNone(), (LumoColour{0, 0, 0, 0}));
    // Whole numbers and reals are mixed on purpose: the integer 1 must be read as 1.0 for green,
    // in the order red, green, blue, alpha.
    settings.defaults.setObject(Value(Foundation::Array{Value(0.0), Value(1), Value(0.5), Value(1.0)}), "StatusColourForNotGood");
    EXPECT_EQ(d.statusColourForNotGood(), (LumoColour{0, 1, 0.5, 1}));
    // This array has two elements in place of four, and one of them is text. The accessor must
    // fall back to the whole built-in colour and not combine it with the elements it could read.
    settings.defaults.setObject(Value(Foundation::Array{Value(0.0), Value("1")}), "StatusColourForOK");
    EXPECT_EQ(d.statusColourForOK(), (LumoColour{1, 0, 0, 0.6}));
}

// Follows the example name through a chain of option changes and compares the computed name with
// the stored copy, which the file-name observer has to refresh.
TEST(LumoDefaults, TheExampleFileNameFollowsTheNamingOptions)
{
    Settings settings;
    struct Case {
        std::vector<std::pair<char const*, bool>> options;
        char const* example;
    };
    // The options add up from row to row. With the title off and the UMID on, the UMID stands
    // alone as the clip part; once both are off, "C0001" takes its place. Row five then puts the
    // source name in front and the timecodes behind, and row six drops the trailing "_1".
    // Reordering the rows would change the expected names.
    Case const cases[] = {
        {{}, "Clip Title_1.mov"},
        {{{"UseUMIDInFilename", true}}, "Clip Title_060a2b...2bf85f_1.mov"},
        {{{"UseClipTitleInFilename", false}}, "060a2b...2bf85f_1.mov"},
        {{{"UseUMIDInFilename", false}}, "C0001_1.mov"},
        {{{"UseDiscNameInFilename", true}, {"UseTimecodeInFilename", true}},
         "Source Name_C0001_04244820_04244820_1.mov"},
        {{{"UseSubclipIndexInFilename", false}}, "Source Name_C0001_04244820_04244820.mov"},
    };
    // Each case changes the options of the case before it.
    for (Case const& c : cases) {
        // The expected name labels a failure, since several rows share the same assertions.
        SCOPED_TRACE(c.example);
        for (auto const& [key, value] : c.options)
            settings.defaults.setObject(Value(value), key);
        // The first value is computed from the options on demand. The second was written by the
        // observer, and reading it straight after the change requires that the observer has run
        // before setObject returns.
        EXPECT_EQ(settings.lumo.exampleOutputFilename(), c.example);
        EXPECT_EQ(settings.defaults.stringForKey("ExampleOutputFilename"), c.example);
    }
}

// Counts the notifications of the clip filter first, then checks which keys reach an observer of
// the metadata overlay.
TEST(LumoDefaults, EachChangedFilterKeyPostsOnce)
{
    Settings settings;
    int posted = 0;
    // Declared after the counter that its callback refers to, so it is destroyed before that
    // counter.
    Foundation::NotificationCenter::Observation const observation =
        Foundation::NotificationCenter::defaultCenter().addObserver(kLumoClipsFiltersChanged, nullptr,
                                                                    [&](Foundation::Notification const&) { ++posted; });
    // The expected count is three: show-all goes from true to false, not-good from false to true,
    // and keep from true to false. The repeated value and the title option add nothing, and the
    // setter counts just like a direct write to the defaults.
    settings.lumo.setFilterStatusShowAllClips(false);
    settings.defaults.setObject(Value(true), "FilterStatusNotGoodShots");
    settings.defaults.setObject(Value(true), "FilterStatusNotGoodShots"); // unchanged
    settings.defaults.setObject(Value(false), "ImageOptionsShowTitle");  // no filter key
    settings.defaults.setObject(Value(false), "FilterStatusKeepShots");
    EXPECT_EQ(posted, 3);

    std::vector<std::string> overlays;
    // Eleven observations are one for the title option, one for the master switch and nine for the
    // overlay details. The vector is kept in a local because each key has an observation of its
    // own.
    std::vector<LumoDefaults::Observation> const observations = settings.lumo.addMetadataOverlayObserver(
        [&](Foundation::UserDefaults::Change const& change) { overlays.push_back(change.key); });
    EXPECT_EQ(observations.size(), 11u);
    // The title option was stored as false above, so true is a real change. The earlier changes
    // are not in the list, since this observer was added after them.
    settings.defaults.setObject(Value(true), "ImageOptionsShowTitle");
    settings.defaults.setObject(Value(false), "MetadataOverlayShowClipStatus");
    EXPECT_EQ(overlays, (std::vector<std::string>{"ImageOptionsShowTitle", "MetadataOverlayShowClipStatus"}));
}

// Checks the folders below the persistent root, then moves single ones by their own keys, and ends
// with the rules for making folders that they rely on.
TEST(LumoDefaults, FoldersAreDerivedFromTheRootUnlessSetApart)
{
    Settings settings;
    LumoDefaults& d = settings.lumo;
    // Written in full, because the accessors return expanded paths although the registered default
    // begins with "~".
    std::string const root = home() + "/.local/share/Vorn Skiffa";
    EXPECT_EQ(d.persistentRootDirectory(), root);
    EXPECT_EQ(d.persistentProxiesDirectory(), root + "/Proxies");
    EXPECT_EQ(d.persistentThumbnailsDirectory(), root + "/Thumbnails");
    EXPECT_EQ(d.persistentDeviceIconsDirectory(), root + "/Icons");
    // Asking for the catalogue's location also makes its folder, which the next check relies on,
    // as nothing before this call asked for "Databases".
    EXPECT_EQ(d.persistentDatabaseLocation(), root + "/Databases/Database.sqlite3");
    EXPECT_TRUE(fs::is_directory(root + "/Databases"));

    // Moving one folder must leave its neighbours under the root. The new value counts at the next
    // call, unlike that of the root, which is kept once resolved.
    std::string const proxies = settings.folder.path() + "/elsewhere/proxies";
    settings.defaults.setObject(Value(proxies), "PersistentProxiesDirectory");
    EXPECT_EQ(d.persistentProxiesDirectory(), proxies);
    EXPECT_EQ(d.persistentThumbnailsDirectory(), root + "/Thumbnails");

    // A setting that names the catalogue file itself: its folder is made,
    // the file is left to the catalogue.
    std::string const file = settings.folder.path() + "/catalogue/DATABASE.SQLITE3";
    settings.defaults.setObject(Value(file), "PersistentDatabaseDirectory");
    // The last component equals "Database.sqlite3" when case is ignored, so the path comes back
    // unchanged, capitals included. Without that rule the result would end in
    // "DATABASE.SQLITE3/Database.sqlite3".
    EXPECT_EQ(d.persistentDatabaseLocation(), file);
    EXPECT_TRUE(fs::is_directory(settings.folder.path() + "/catalogue"));
    EXPECT_FALSE(fs::exists(file));
    // Here the last component is not the database name, so it is taken as a folder and the name is
    // appended.
    settings.defaults.setObject(Value("~/Catalogue"), "PersistentDatabaseDirectory");
    EXPECT_EQ(d.persistentDatabaseLocation(), home() + "/Catalogue/Database.sqlite3");

    // ensureDirectoryExists: nothing for nothing and for a path below a
    // file; an existing file counts as existing; "~" is expanded.
    std::string const plain = settings.folder.write("plain", std::string("x"));
    EXPECT_EQ(LumoDefaults::ensureDirectoryExists(std::nullopt), std::nullopt);
    EXPECT_EQ(LumoDefaults::ensureDirectoryExists(plain + "/below"), std::nullopt);
    EXPECT_EQ(LumoDefaults::ensureDirectoryExists(plain), plain);
    EXPECT_EQ(LumoDefaults::ensureDirectoryExists("~/made/here"), home() + "/made/here");
    EXPECT_TRUE(fs::is_directory(home() + "/made/here"));
}

// Checks the pair of values that setImportDirectory keeps together: the path as typed and an alias
// of the place it expands to.
TEST(LumoDefaults, TheImportFolderIsStoredAsGivenWithTheAliasOfWhereItLeads)
{
    Settings settings;
    LumoDefaults& d = settings.lumo;
    // The folder has to exist first, since an alias can be made for an existing folder but not for
    // the missing one used further down.
    fs::create_directories(home() + "/Imports");
    d.setImportDirectory("~/Imports");
    EXPECT_EQ(d.importDirectory(), "~/Imports");
    EXPECT_TRUE(d.importDirectoryAlias());
    // The alias of the first folder is still stored at this point. It must go, or the alias would
    // lead to a folder other than the path names.
    d.setImportDirectory("~/Missing");
    EXPECT_EQ(d.importDirectory(), "~/Missing");
    EXPECT_FALSE(d.importDirectoryAlias());
    // The key itself has to be gone from the stored domain, which an accessor returning nothing
    // would not prove.
    EXPECT_FALSE(settings.defaults.persistentDomain().contains("ImportDirectoryAlias"));
}

// Runs the factory folder functions against different user-dirs files and XDG variables. They read
// both at the time of the call, so each case can change them within one process.
TEST(LumoDefaults, FactoryFoldersFollowTheUsersFoldersAndKeepTheHomeAsTilde)
{
    // Supplies absolute paths that do not lie under the home folder and so must be returned
    // without "~".
    TemporaryFolder outside;
    struct Case {
        std::optional<std::string> userDirs;
        std::optional<std::string> data;
        std::string importFolder;
        std::string rootFolder;
        std::string desktop;
    };
    // In order: no configuration at all, folders given through $HOME, absolute folders elsewhere
    // with a comment line to be skipped, and relative values. Relative values are ignored and give
    // the same result as no configuration. The desktop is expected in full in every row, while the
    // import and root folders keep "~" when they lie under the home folder.
    Case const cases[] = {
        {std::nullopt, std::nullopt, "~/Videos/Vorn Skiffa", "~/.local/share/Vorn Skiffa", home() + "/Desktop"},
        {"XDG_VIDEOS_DIR=\"$HOME/Filme\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", std::nullopt,
         "~/Filme/Vorn Skiffa", "~/.local/share/Vorn Skiffa", home() + "/Schreibtisch"},
        {"# a comment\nXDG_VIDEOS_DIR=\"" + outside.path() + "/Clips\"\nXDG_DESKTOP_DIR=\"" + outside.path() + "\"\n",
         outside.path() + "/data", outside.path() + "/Clips/Vorn Skiffa", outside.path() + "/data/Vorn Skiffa",
         outside.path()},
        {"XDG_VIDEOS_DIR=relative\nXDG_DESKTOP_DIR=relative\n", "relative/data", "~/Videos/Vorn Skiffa",
         "~/.local/share/Vorn Skiffa", home() + "/Desktop"},
    };
    std::string const userDirs = home() + "/.config/user-dirs.dirs";
    for (Case const& c : cases) {
        SCOPED_TRACE(c.importFolder);
        // Removes what the previous case wrote, so that a case without text really runs without
        // the file; removing a missing file is no error.
        fs::remove(userDirs);
        if (c.userDirs) {
            fs::create_directories(home() + "/.config");
            // The unnamed stream is closed at the end of this statement, so the text is on disk
            // before the functions read it.
            std::ofstream(userDirs) << *c.userDirs;
        }
        // Lives for one pass of the loop, so one case's data folder does not reach the next.
        ScopedEnvironment const data("XDG_DATA_HOME", c.data);
        EXPECT_EQ(LumoDefaults::factoryDefaultImportDirectory(), c.importFolder);
        EXPECT_EQ(LumoDefaults::factoryPersistentRootDirectory(), c.rootFolder);
        EXPECT_EQ(LumoDefaults::userDesktopDirectory(), c.desktop);
    }
    // Other tests use the same home folder and expect "~/Videos", so the file must not stay
    // behind.
    fs::remove(userDirs);
    ScopedEnvironment const noCache("XDG_CACHE_HOME", std::nullopt);
    EXPECT_EQ(LumoDefaults::factoryDefaultExportDirectory(), "~/.cache/Vorn Skiffa");
    ScopedEnvironment const tmp("TMPDIR", outside.path());
    // The dictionary is built anew by each call and therefore sees the TMPDIR set just above.
    EXPECT_EQ(LumoDefaults::registrationDictionary().at("ScratchDirectory"), Value(outside.path()));
}

// Describes an optical disc through a made-up mount table, then checks that a root stored on it is
// refused, replaced and remembered.
TEST(LumoDefaults, ARootOnAnOpticalDiscIsReplacedByTheFactoryRoot)
{
    Settings settings;
    TemporaryFolder fixture;
    std::string const disc = fixture.path() + "/disc";
    fs::create_directories(disc);
    struct stat info;
    ASSERT_EQ(::stat(disc.c_str(), &info), 0);
    // The mount table names devices as "major:minor", so the number of the real folder is put into
    // that form. Both lines below carry it, so the number alone cannot tell them apart: the mount
    // point has to decide that the folder is on /dev/sr0.
    std::string const device = std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
    fs::create_directories(fixture.path() + "/proc/self");
    std::ofstream(fixture.path() + "/proc/self/mountinfo")
        << "1 0 " << device << " / / rw - ext4 /dev/root rw\n"
        << "2 1 " << device << " / " << disc << " ro - glimmer /dev/sr0 ro\n";
    // These roots apply to the whole process and not just to this test's settings. They must be in
    // place before the volume checks below.
    Devices::setSystemRoots({fixture.path() + "/proc", fixture.path() + "/sys"});
    // Has to be stored before the first call of persistentRootDirectory(), which settles the root
    // for the life of the object. The "Cache" folder does not exist, so its volume must be judged
    // without it.
    settings.defaults.setObject(Value(disc + "/Cache"), "PersistentRootDirectory");
    EXPECT_FALSE(LumoDefaults::locationIsAcceptableForCache(disc));
    EXPECT_TRUE(LumoDefaults::locationIsAcceptableForCache(home()));
    EXPECT_FALSE(LumoDefaults::locationIsAcceptableForCache(std::nullopt));
    // Resolved while the made-up table is still in force; the roots are then reset before the
    // results are checked.
    std::optional<std::string> const root = settings.lumo.persistentRootDirectory();
    Devices::setSystemRoots({});
    EXPECT_EQ(root, home() + "/.local/share/Vorn Skiffa");
    // The replacement is written back in full, without "~", so the stored setting and the folder
    // in use agree.
    EXPECT_EQ(settings.defaults.stringForKey("PersistentRootDirectory"), root);
    // The refused folder must not be made on the way.
    EXPECT_FALSE(fs::exists(disc + "/Cache"));
    // Resolved once: a later change of the key does not move it.
    settings.defaults.setObject(Value(fixture.path()), "PersistentRootDirectory");
    EXPECT_EQ(settings.lumo.persistentRootDirectory(), root);
}

// Checks the scratch folder's name, type, mode and owner, that repeated calls return the same one,
// and that a forked process does not inherit it.
TEST(LumoDefaults, TheScratchFolderIsNewPrivateAndThisProcesssAlone)
{
    Settings settings;
    TemporaryFolder parent;
    // Must come before the first call of scratchDirectory(), because the folder is made once per
    // process and then kept.
    settings.defaults.setObject(Value(parent.path()), "ScratchDirectory");
    // What someone else may have put where the old name pointed is ignored.
    std::string const planted = parent.path() + "/skiffa." + std::to_string(::getpid());
    fs::create_directories(parent.path() + "/victim");
    fs::create_directory_symlink(parent.path() + "/victim", planted);

    std::optional<std::string> const scratch = settings.lumo.scratchDirectory();
    ASSERT_TRUE(scratch);
    EXPECT_EQ(fs::path(*scratch).parent_path(), parent.path());
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test. The trailing dot separates the process number from the unique part.
    EXPECT_EQ(fs::path(*scratch).filename().string().rfind("skiffa." + std::to_string(::getpid()) + ".", 0), 0u);
    EXPECT_NE(*scratch, planted);
    struct stat status;
    // lstat describes the entry itself, so a link to a folder would fail the check that follows,
    // where stat would let it pass.
    ASSERT_EQ(::lstat(scratch->c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, ::geteuid());
    // A second call returns the folder already made and does not create another.
    EXPECT_EQ(settings.lumo.scratchDirectory(), scratch);
    // Nothing may have been written through the link.
    EXPECT_TRUE(fs::is_empty(parent.path() + "/victim"));

    // Another process makes its own.
    int pipe[2];
    // Carries the child's folder name back, since memory changed after the fork is not shared.
    ASSERT_EQ(::pipe(pipe), 0);
    // The child starts with a copy of the settings that already holds the parent's folder. It can
    // get its own just because the folder is remembered together with the process number it was
    // made for.
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::optional<std::string> const own = settings.lumo.scratchDirectory();
        // A failure is sent as an empty answer: zero bytes are written, the parent reads the end
        // of the pipe, and its check for a positive length fails.
        std::string const answer = own ? *own : std::string();
        // The child leaves by _exit, so no destructors run in it and its copies of the temporary
        // folders do not remove the parent's.
        bool const written = ::write(pipe[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    char buffer[4096];
    // The parent has closed its own writing end, so this read ends even when the child writes
    // nothing. One read is enough for a short path sent by a single write.
    ssize_t const length = ::read(pipe[0], buffer, sizeof buffer);
    ::close(pipe[0]);
    int status2 = 0;
    ::waitpid(child, &status2, 0);
    ASSERT_GT(length, 0);
    std::string const other(buffer, static_cast<std::size_t>(length));
    EXPECT_NE(other, *scratch);
    // The child has ended by now, yet its folder is still there, as it left without any clean-up.
    EXPECT_TRUE(fs::is_directory(other));

    // A parent that cannot hold a folder gives none.
    Settings elsewhere;
    // A regular file stands where the parent folder should be, and no folder can be made inside
    // it. Fresh settings are needed, because the first ones would return the folder they already
    // made.
    elsewhere.defaults.setObject(Value(parent.write("file", std::string("x"))), "ScratchDirectory");
    EXPECT_EQ(elsewhere.lumo.scratchDirectory(), std::nullopt);
}
