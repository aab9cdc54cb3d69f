/*
 * Gives typed access to the user's settings and turns the folder settings into directories that
 * exist. A table of keys supplies the built-in values; the constructor registers them first, and
 * the getters then read through the UserDefaults store, so a value the user has set wins over the
 * built-in one. Observers on groups of keys keep the example file name current and post
 * notifications. The folder methods expand "~", create what is missing and share one mutex for two
 * remembered paths, the persistent root and the scratch folder of this process. When the program
 * loads, the last initialiser hands the codec lookup a reader for one of the settings.
 */
#include "ConverterApplication/core/store/settings/LumoDefaults.h"

#include "ConverterApplication/core/support/LumoCodecLookup.h"

#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "Foundation/Exception.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PathStrings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using Foundation::Value;

namespace {

using Kind = LumoDefaults::Kind;

// Each entry holds the name, the kind, whether a built-in value is registered, then that value as
// a number or as text. {"ConvertProxyThreshold", Kind::Real, true, 60.0} registers 60.0. A
// registered String without text, such as ImportDirectory, is a folder worked out at run time in
// registrationDictionary. Entries marked false are listed by keys() but get no built-in value.
constexpr LumoDefaults::Key Keys[] = {
    {"ImportDirectory", Kind::String, true},
    {"ExportDirectory", Kind::String, true},
    {"ConvertToOutputDirectory", Kind::Bool, true, 1},
    {"OverwriteFiles", Kind::Bool, true, 0},
    {"MakeFilenamesUnique", Kind::Bool, true, 1},
    {"UseDiscNameForClipsFolder", Kind::Bool, true, 1},
    {"UseDiscNameInFilename", Kind::Bool, true, 0},
    {"UseClipTitleInFilename", Kind::Bool, true, 1},
    {"UseUMIDInFilename", Kind::Bool, true, 0},
    {"UseTimecodeInFilename", Kind::Bool, true, 0},
    {"UseSubclipIndexInFilename", Kind::Bool, true, 1},
    {"ImportFormat", Kind::Integer, true, 1},
    {"ImportWorkItemsLimit", Kind::Integer, true, 0},
    {"ClipHandlesEnabled", Kind::Bool, true, 0},
    {"ClipHandlesSeconds", Kind::Integer, true, 1},
    {"ImportOnlyMonitoredAudioChannels", Kind::Bool, true, 0},
    {"ClearSubclipEnabledFlagAfterImport", Kind::Bool, true, 0},
    {"SendFilesToFinalCutPro", Kind::Bool, true, 1},
    {"OpenOutputFile", Kind::Bool, true, 0},
    {"PreviewApplication", Kind::String, true, 0, "Final Cut Pro"},
    {"DumpFinalCutProImportFile", Kind::Bool, true, 0},
    {"AutoAddFiles", Kind::Bool, true, 1},
    {"AutoConvertFiles", Kind::Bool, true, 0},
    {"InhibitStartupNotice", Kind::Bool, true, 0},
    {"InitialiseSmartFolder", Kind::Bool, true, 1},
    {"PromptForUserConfiguration", Kind::Bool, true, 1},
    {"WarnIfProCodecsNotInstalled", Kind::Bool, true, 1},
    {"OverrideComponentCheck", Kind::Bool, true, 0},
    {"ShowOfflineDiscs", Kind::Bool, true, 1},
    {"ResolvePersistentSourceAliases", Kind::Bool, true, 1},
    {"EnableFullscreenLyrn", Kind::Bool, true, 0},
    {"EnableSaveChangesKlob", Kind::Bool, true, 0},
    {"EnablePersistentCache", Kind::Bool, true, 1},
    {"PersistentRootDirectory", Kind::String, true},
    {"PersistentSpaceLimitPercentage", Kind::Real, true, 10.0},
    {"ScratchDirectory", Kind::String, true},
    {"FetchProxiesAutomatically", Kind::Bool, true, 1},
    {"ConvertProxyThreshold", Kind::Real, true, 60.0},
    {"FetchThumbnailsAutomatically", Kind::Bool, true, 1},
    {"EnableSoundChannel0", Kind::Bool, true, 1},
    {"EnableSoundChannel1", Kind::Bool, true, 1},
    {"EnableSoundChannel2", Kind::Bool, true, 1},
    {"EnableSoundChannel3", Kind::Bool, true, 1},
    {"FileDisplayMode", Kind::String, true, 0, "Image"},
    {"MetadataDisplayMode", Kind::Integer, true, 0},
    {"ImageOptionsShowTitle", Kind::Bool, true, 0},
    {"MetadataOverlayShowOverlay", Kind::Bool, true, 1},
    {"MetadataOverlayShowVideoFormat", Kind::Bool, true, 1},
    {"MetadataOverlayShowVideoBitRate", Kind::Bool, true, 1},
    {"MetadataOverlayShowAudioDetail", Kind::Bool, true, 1},
    {"MetadataOverlayShowEditRate", Kind::Bool, true, 1},
    {"MetadataOverlayShowTimecodeType", Kind::Bool, true, 1},
    {"MetadataOverlayShowClipStatus", Kind::Bool, true, 1},
    {"MetadataOverlayShowProxyStatus", Kind::Bool, true, 1},
    {"MetadataOverlayShowSubclipStatus", Kind::Bool, true, 1},
    {"MetadataOverlayShowEssenceMarks", Kind::Bool, true, 1},
    {"ThumbnailMagnification", Kind::Real, true, 1.0},
    {"FilterStatusShowAllClips", Kind::Bool, true, 1},
    {"FilterStatusGoodShots", Kind::Bool, true, 1},
    {"FilterStatusKeepShots", Kind::Bool, true, 1},
    {"FilterStatusNoneShots", Kind::Bool, true, 1},
    {"FilterStatusNotGoodShots", Kind::Bool, true, 0},
    {"SnapToObjectsInTimeline", Kind::Bool, true, 1},
    {"WarnIfUnsetSubclips", Kind::Bool, true, 1},
    {"ActivityWindowVisible", Kind::Bool, true, 0},
    {"LoggingIncludesMetadata", Kind::Bool, true, 1},
    {"LoggingIncludesSubclips", Kind::Bool, true, 1},
    {"ProxyExportSaveFlattened", Kind::Bool, true, 1},
    {"DefaultsVersion", Kind::Integer, false},
    {"ExampleOutputFilename", Kind::String, false},
    {"ImportDirectoryAlias", Kind::Data, false},
    {"UserPreviewApplications", Kind::Array, false},
    {"PersistentProxiesDirectory", Kind::String, false},
    {"PersistentDeviceIconsDirectory", Kind::String, false},
    {"PersistentDatabaseDirectory", Kind::String, false},
    {"MakeImportedTimecodeTrackVisible", Kind::Bool, false},
    {"CreateFinalCutProXML", Kind::Bool, false},
    {"EjectDiscAfterAutoConversion", Kind::Bool, false},
    {"ProxyExportShowTimecodeTrack", Kind::Bool, false},
    {"StatusColourForOK", Kind::Colour, false},
    {"StatusColourForKeep", Kind::Colour, false},
    {"StatusColourForNotGood", Kind::Colour, false},
    {"StatusColourForNone", Kind::Colour, false},
};

// A change to any of these rewrites the example file name and posts the notification. An option
// that exampleOutputFilename starts to read has to be added here, or the stored example goes
// stale. The clips folder and overwrite options don't alter the example, but their changes are
// announced in the same way.
constexpr char const* FileNameOptionKeys[] = {"UseDiscNameForClipsFolder", "OverwriteFiles",
    "UseClipTitleInFilename", "UseUMIDInFilename", "UseTimecodeInFilename", "UseDiscNameInFilename",
    "UseSubclipIndexInFilename"};
// Changes to these keys only post the clip filter's notification; no stored value is derived from
// them.
constexpr char const* ClipFilterKeys[] = {"FilterStatusShowAllClips", "FilterStatusGoodShots",
    "FilterStatusNotGoodShots", "FilterStatusKeepShots", "FilterStatusNoneShots"};
// addMetadataOverlayObserver watches each of these. The title option belongs to the group although
// its getter doesn't depend on the overlay's main switch.
constexpr char const* MetadataOverlayKeys[] = {"ImageOptionsShowTitle", "MetadataOverlayShowOverlay",
    "MetadataOverlayShowVideoFormat", "MetadataOverlayShowVideoBitRate", "MetadataOverlayShowAudioDetail",
    "MetadataOverlayShowEditRate", "MetadataOverlayShowTimecodeType", "MetadataOverlayShowClipStatus",
    "MetadataOverlayShowProxyStatus", "MetadataOverlayShowSubclipStatus", "MetadataOverlayShowEssenceMarks"};

// The last component of the factory import, export and persistent folders. With another name those
// defaults would point to new folders, and files in the old ones would stay behind.
constexpr char ApplicationFolder[] = "Vorn Skiffa";

std::string homeFolder()
{
    // HOME counts only when it is absolute; next comes the password entry of the real user, and
    // last "/". The entry's text is copied into the returned string at once, because getpwuid
    // keeps its result in static storage that a later call may overwrite.
    if (char const* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    if (passwd const* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/";
}

// The folder an XDG variable names when it is absolute, else the one below
// the home folder.
std::string xdgFolder(char const* variable, char const* underHome)
{
    if (char const* value = std::getenv(variable); value != nullptr && value[0] == '/')
        return value;
    return homeFolder() + "/" + underHome;
}

// One of the user's folders as user-dirs.dirs names it under the key
// ("$HOME/..." or an absolute path), else the one below the home folder.
std::string userFolder(std::string_view key, char const* underHome)
{
    // If the file can't be opened, the first getline fails and the folder below the home folder is
    // used. The file isn't run as a shell script; only lines of the exact form KEY="value" are
    // understood.
    std::ifstream in(xdgFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string const prefix = std::string(key) + "=\"";
    std::string found;
    // The loop doesn't stop at the first match, so the last usable assignment wins, as it would if
    // a shell read the file.
    for (std::string line; std::getline(in, line);) {
        // The length test asks for at least one character after the opening quote. The line
        // XDG_VIDEOS_DIR=" has 16 characters, as long as the prefix; its last character is a
        // quote, but the opening one, and without the test the length computed below would wrap
        // around.
        if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"')
            continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // Taking the value from index 5 keeps the slash: "$HOME/Films" gives "/Films", which is
        // put after the home folder. A relative value matches neither branch and leaves the
        // earlier finding as it was.
        if (value.rfind("$HOME/", 0) == 0)
            found = homeFolder() + value.substr(5);
        else if (!value.empty() && value[0] == '/')
            found = value;
    }
    return found.empty() ? homeFolder() + "/" + underHome : found;
}

// "~" for the home folder at the start of the path.
std::string abbreviatingWithTilde(std::string const& path)
{
    std::string home = homeFolder();
    // Slashes at the end are dropped so that the comparisons below see a plain prefix; the size
    // test keeps a home of "/" from becoming empty.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // With the root as home every absolute path would lie below it, so nothing is abbreviated.
    if (home == "/")
        return path;
    if (path == home)
        return "~";
    // The character after the prefix has to be a slash, so that only whole components match. With
    // a home of /home/user, /home/user/Videos becomes ~/Videos, while /home/user2/Videos is
    // returned unchanged.
    if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/')
        return std::string("~").append(path, home.size()); // not "~" + ...: g++ 12's false -Wrestrict
    return path;
}

std::string expandingTilde(std::string const& path)
{
    // Only "~" alone or "~/" at the start is expanded. A form such as "~other/x", which a shell
    // takes for another user's home, comes back unchanged.
    if (path != "~" && path.rfind("~/", 0) != 0)
        return path;
    std::string home = homeFolder();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // A home of "/" gives "/x" for "~/x", not "//x".
    if (home == "/")
        return path == "~" ? home : path.substr(1);
    return home + path.substr(1);
}

std::string temporaryFolder()
{
    if (char const* folder = std::getenv("TMPDIR"); folder != nullptr && folder[0] != '\0')
        return folder;
    return "/tmp";
}

std::optional<std::string> join(std::optional<std::string> const& folder, char const* component)
{
    // A missing folder stays missing. Appending to an empty string instead would yield a relative
    // path, and the folder would be made in the working directory.
    if (!folder)
        return std::nullopt;
    return PathStrings::appendingPathComponent(*folder, component);
}

// Tells whether a path ends in the catalogue's file name, with ASCII case ignored. The database
// setting may hold either a folder or the file itself, and this decides which of the two it is.
bool namesDatabaseFile(std::string const& path)
{
    return PathStrings::equalIgnoringASCIICase(PathStrings::lastPathComponent(path), LumoDefaults::persistentDatabaseName());
}

} // namespace

std::span<LumoDefaults::Key const> LumoDefaults::keys()
{
    // The span refers to the constant table, which lives as long as the program, so callers may
    // keep it.
    return Keys;
}

std::string LumoDefaults::userDesktopDirectory()
{
    return userFolder("XDG_DESKTOP_DIR", "Desktop");
}

std::string LumoDefaults::userVideosDirectory()
{
    return userFolder("XDG_VIDEOS_DIR", "Videos");
}

std::string LumoDefaults::factoryDefaultImportDirectory()
{
    // The home folder is shortened to "~", so with a home of /home/user and no other setting the
    // value reads "~/Videos/Vorn Skiffa". Code that touches the disk has to expand it first, as
    // ensureDirectoryExists does.
    return abbreviatingWithTilde(userVideosDirectory() + "/" + ApplicationFolder);
}

std::string LumoDefaults::factoryDefaultExportDirectory()
{
    return abbreviatingWithTilde(xdgFolder("XDG_CACHE_HOME", ".cache") + "/" + ApplicationFolder);
}

std::string LumoDefaults::factoryPersistentRootDirectory()
{
    return abbreviatingWithTilde(xdgFolder("XDG_DATA_HOME", ".local/share") + "/" + ApplicationFolder);
}

std::string LumoDefaults::abbreviatingWithTilde(std::string const& path)
{
    // The leading "::" is needed: inside the class the plain name finds this member first, and the
    // call would recurse without end.
    return ::abbreviatingWithTilde(path);
}

std::string LumoDefaults::expandingTilde(std::string const& path)
{
    return ::expandingTilde(path);
}

Foundation::Dictionary LumoDefaults::registrationDictionary()
{
    // These four depend on the environment and the user's folders, so they are computed here and
    // can't stand in the constant table.
    Foundation::Dictionary registration{
        {"ImportDirectory", Value(factoryDefaultImportDirectory())},
        {"ExportDirectory", Value(factoryDefaultExportDirectory())},
        {"PersistentRootDirectory", Value(factoryPersistentRootDirectory())},
        {"ScratchDirectory", Value(temporaryFolder())},
    };
    for (Key const& key : Keys) {
        // Skips keys without a built-in value and the String entries whose text is null, which are
        // the folders already entered above. After this test the text used in the default branch
        // is never null.
        if (!key.registered || (key.kind == Kind::String && key.text == nullptr))
            continue;
        switch (key.kind) {
        case Kind::Bool:
            registration.emplace(key.name, Value(key.number != 0));
            break;
        case Kind::Integer:
            // The table keeps its numbers in one field for all the numeric kinds. The cast makes
            // the value an integer, so that an Integer setting isn't registered as a real number.
            registration.emplace(key.name, Value(static_cast<std::int64_t>(key.number)));
            break;
        case Kind::Real:
            registration.emplace(key.name, Value(key.number));
            break;
        // Only String entries get here at present. A registered Data, Array or Colour entry would
        // arrive with no text, so such a kind needs a case of its own before it can have a
        // built-in value.
        default:
            registration.emplace(key.name, Value(key.text));
            break;
        }
    }
    return registration;
}

LumoDefaults& LumoDefaults::sharedDefaults()
{
    // Built on the first call and only once, even when several threads make that call together, as
    // the language guarantees for a local static.
    static LumoDefaults defaults(Foundation::UserDefaults::standard());
    return defaults;
}

// The order matters: the built-in values have to be registered before the example name is
// computed, or its options would be read without them. The observers capture this object's
// address, so it has to stay where it is while they are in place; observations_ keeps their
// handles.
LumoDefaults::LumoDefaults(Foundation::UserDefaults& defaults) : defaults_(defaults)
{
    defaults_.registerDefaults(registrationDictionary());
    defaults_.setObject(Value(1), "DefaultsVersion");
    for (char const* key : FileNameOptionKeys)
        observations_.push_back(defaults_.addObserver(
            key, [this](Foundation::UserDefaults::Change const& change) { filenameOptionsObserver_.observeValue(change); }));
    // Written once at the start because the observers only react to later changes. The key isn't
    // among the observed ones, so this write doesn't set them off.
    defaults_.setObject(Value(exampleOutputFilename()), "ExampleOutputFilename");
    for (char const* key : ClipFilterKeys)
        observations_.push_back(defaults_.addObserver(
            key, [this](Foundation::UserDefaults::Change const& change) { clipsFilterObserver_.observeValue(change); }));
}

void LumoDefaultsObserver::observeValue(Foundation::UserDefaults::Change const&)
{
    // The change itself isn't looked at; listeners read the new value from the settings. An empty
    // notification name means that nothing is posted.
    if (!notification_.empty())
        Foundation::NotificationCenter::defaultCenter().post(notification_);
}

void LumoFileNameOptionsObserver::observeValue(Foundation::UserDefaults::Change const& change)
{
    // The example is rewritten before the notification goes out, so a listener that reads it in
    // response gets the new name. The key written here isn't one this observer watches, so it
    // doesn't trigger itself.
    defaults_.userDefaults().setObject(Value(defaults_.exampleOutputFilename()), "ExampleOutputFilename");
    LumoDefaultsObserver::observeValue(change);
}

bool LumoDefaults::flag(char const* key) const
{
    return defaults_.boolForKey(key);
}

// --- import ---------------------------------------------------------------------

std::optional<std::string> LumoDefaults::importDirectory() const
{
    return defaults_.stringForKey("ImportDirectory");
}

void LumoDefaults::setImportDirectory(std::string const& path)
{
    defaults_.setObject(Value(path), "ImportDirectory");
    // The setting keeps the path as given, perhaps with "~", but the alias is made from the
    // expanded path, since the file system doesn't know the tilde. If no alias can be made, a null
    // value is written, so that the alias of the former folder isn't left beside the new path.
    std::optional<Foundation::Data> const alias = LumoExtensions::alias(expandingTilde(path));
    defaults_.setObject(alias ? Value(*alias) : Value(), "ImportDirectoryAlias");
}

std::optional<Foundation::Data> LumoDefaults::importDirectoryAlias() const
{
    return defaults_.dataForKey("ImportDirectoryAlias");
}

std::optional<std::string> LumoDefaults::exportDirectory() const
{
    return defaults_.stringForKey("ExportDirectory");
}

void LumoDefaults::setExportDirectory(std::string const& path)
{
    defaults_.setObject(Value(path), "ExportDirectory");
}

// clang-format off
bool LumoDefaults::convertToOutputDirectory() const { return flag("ConvertToOutputDirectory"); }
bool LumoDefaults::overwriteFiles() const { return flag("OverwriteFiles"); }
bool LumoDefaults::useDiscNameForClipsFolder() const { return flag("UseDiscNameForClipsFolder"); }
bool LumoDefaults::useDiscNameInFilename() const { return flag("UseDiscNameInFilename"); }
bool LumoDefaults::useClipTitleInFilename() const { return flag("UseClipTitleInFilename"); }
bool LumoDefaults::useUMIDInFilename() const { return flag("UseUMIDInFilename"); }
bool LumoDefaults::useTimecodeInFilename() const { return flag("UseTimecodeInFilename"); }
bool LumoDefaults::useSubclipIndexInFilename() const { return flag("UseSubclipIndexInFilename"); }
std::int64_t LumoDefaults::importFormat() const { return defaults_.integerForKey("ImportFormat"); }
std::int64_t LumoDefaults::importWorkItemsLimit() const { return defaults_.integerForKey("ImportWorkItemsLimit"); }
// Read as a number, as the preference is.
bool LumoDefaults::clipHandlesEnabled() const { return defaults_.integerForKey("ClipHandlesEnabled") != 0; }
std::int64_t LumoDefaults::clipHandlesSeconds() const { return defaults_.integerForKey("ClipHandlesSeconds"); }
bool LumoDefaults::importOnlyMonitoredAudioChannels() const { return flag("ImportOnlyMonitoredAudioChannels"); }
bool LumoDefaults::clearSubclipEnabledFlagAfterImport() const { return flag("ClearSubclipEnabledFlagAfterImport"); }
bool LumoDefaults::sendFilesToFinalCutPro() const { return flag("SendFilesToFinalCutPro"); }
void LumoDefaults::setSendFilesToFinalCutPro(bool send) { defaults_.setObject(Value(send), "SendFilesToFinalCutPro"); }
bool LumoDefaults::openOutputFile() const { return flag("OpenOutputFile"); }
bool LumoDefaults::dumpFinalCutProImportFile() const { return flag("DumpFinalCutProImportFile"); }
// This key and the next two are marked as not registered in the table, so there is no built-in
// value behind them and the store's answer for a missing key applies.
bool LumoDefaults::makeImportedTimecodeTrackVisible() const { return flag("MakeImportedTimecodeTrackVisible"); }
bool LumoDefaults::createFinalCutProXML() const { return flag("CreateFinalCutProXML"); }
bool LumoDefaults::ejectDiscAfterAutoConversion() const { return flag("EjectDiscAfterAutoConversion"); }
bool LumoDefaults::autoAddFiles() const { return flag("AutoAddFiles"); }
bool LumoDefaults::autoConvertFiles() const { return flag("AutoConvertFiles"); }
bool LumoDefaults::inhibitStartupNotice() const { return flag("InhibitStartupNotice"); }
bool LumoDefaults::initialiseSmartFolder() const { return flag("InitialiseSmartFolder"); }
bool LumoDefaults::promptForUserConfiguration() const { return flag("PromptForUserConfiguration"); }
void LumoDefaults::setPromptForUserConfiguration(bool prompt) { defaults_.setObject(Value(prompt), "PromptForUserConfiguration"); }
bool LumoDefaults::warnIfProCodecsNotInstalled() const { return flag("WarnIfProCodecsNotInstalled"); }
bool LumoDefaults::overrideComponentCheck() const { return flag("OverrideComponentCheck"); }
bool LumoDefaults::showOfflineDiscs() const { return flag("ShowOfflineDiscs"); }
bool LumoDefaults::resolvePersistentSourceAliases() const { return flag("ResolvePersistentSourceAliases"); }
// The stored key is shorter than the method's name. Only the string ties the getter to what users
// have saved, so renaming the method must leave it alone.
bool LumoDefaults::enableFullscreenPlaybackFromLyrnDevices() const { return flag("EnableFullscreenLyrn"); }
bool LumoDefaults::enableSaveChangesFromKlobSources() const { return flag("EnableSaveChangesKlob"); }
bool LumoDefaults::enablePersistentCache() const { return flag("EnablePersistentCache"); }
double LumoDefaults::persistentSpaceLimitPercentage() const { return defaults_.doubleForKey("PersistentSpaceLimitPercentage"); }
void LumoDefaults::setPersistentSpaceLimitPercentage(double percentage) { defaults_.setObject(Value(percentage), "PersistentSpaceLimitPercentage"); }
bool LumoDefaults::fetchProxiesAutomatically() const { return flag("FetchProxiesAutomatically"); }
double LumoDefaults::convertProxyThreshold() const { return defaults_.doubleForKey("ConvertProxyThreshold"); }
bool LumoDefaults::fetchThumbnailsAutomatically() const { return flag("FetchThumbnailsAutomatically"); }
bool LumoDefaults::enableSoundChannel0() const { return flag("EnableSoundChannel0"); }
bool LumoDefaults::enableSoundChannel1() const { return flag("EnableSoundChannel1"); }
bool LumoDefaults::enableSoundChannel2() const { return flag("EnableSoundChannel2"); }
bool LumoDefaults::enableSoundChannel3() const { return flag("EnableSoundChannel3"); }
// The three display modes share one text setting, so at most one of these getters is true. A
// missing value or any other text makes all three false.
bool LumoDefaults::imageFileDisplayMode() const { return defaults_.stringForKey("FileDisplayMode") == "Image"; }
bool LumoDefaults::listFileDisplayMode() const { return defaults_.stringForKey("FileDisplayMode") == "List"; }
bool LumoDefaults::clipListDisplayMode() const { return defaults_.stringForKey("FileDisplayMode") == "ClipList"; }
// Each of the three setters writes the same key, so choosing one mode ends the other two without a
// further step.
void LumoDefaults::setImageFileDisplayMode() { defaults_.setObject(Value("Image"), "FileDisplayMode"); }
void LumoDefaults::setListFileDisplayMode() { defaults_.setObject(Value("List"), "FileDisplayMode"); }
void LumoDefaults::setClipListDisplayMode() { defaults_.setObject(Value("ClipList"), "FileDisplayMode"); }
std::int64_t LumoDefaults::metadataDisplayMode() const { return defaults_.integerForKey("MetadataDisplayMode"); }
bool LumoDefaults::imageOptionsShowTitle() const { return flag("ImageOptionsShowTitle"); }
// The main switch for the details below. It reads its flag directly; going through overlay() would
// call this method again and never end.
bool LumoDefaults::metadataOverlayShowOverlay() const { return flag("MetadataOverlayShowOverlay"); }
bool LumoDefaults::metadataOverlayShowVideoFormat() const { return overlay("MetadataOverlayShowVideoFormat"); }
bool LumoDefaults::metadataOverlayShowVideoBitRate() const { return overlay("MetadataOverlayShowVideoBitRate"); }
bool LumoDefaults::metadataOverlayShowAudioDetail() const { return overlay("MetadataOverlayShowAudioDetail"); }
bool LumoDefaults::metadataOverlayShowEditRate() const { return overlay("MetadataOverlayShowEditRate"); }
bool LumoDefaults::metadataOverlayShowTimecodeType() const { return overlay("MetadataOverlayShowTimecodeType"); }
bool LumoDefaults::metadataOverlayShowClipStatus() const { return overlay("MetadataOverlayShowClipStatus"); }
bool LumoDefaults::metadataOverlayShowProxyStatus() const { return overlay("MetadataOverlayShowProxyStatus"); }
bool LumoDefaults::metadataOverlayShowSubclipStatus() const { return overlay("MetadataOverlayShowSubclipStatus"); }
bool LumoDefaults::metadataOverlayShowEssenceMarks() const { return overlay("MetadataOverlayShowEssenceMarks"); }
bool LumoDefaults::filterStatusShowAllClips() const { return flag("FilterStatusShowAllClips"); }
void LumoDefaults::setFilterStatusShowAllClips(bool show) { defaults_.setObject(Value(show), "FilterStatusShowAllClips"); }
bool LumoDefaults::filterStatusGoodShots() const { return flag("FilterStatusGoodShots"); }
bool LumoDefaults::filterStatusKeepShots() const { return flag("FilterStatusKeepShots"); }
bool LumoDefaults::filterStatusNoneShots() const { return flag("FilterStatusNoneShots"); }
bool LumoDefaults::filterStatusNotGoodShots() const { return flag("FilterStatusNotGoodShots"); }
// The status colours have no registered value. The four numbers given here are used until a
// well-formed array is stored under the key.
LumoColour LumoDefaults::statusColourForOK() const { return colour("StatusColourForOK", {1, 0, 0, 0.6}); }
LumoColour LumoDefaults::statusColourForKeep() const { return colour("StatusColourForKeep", {1, 0.5, 0, 0.6}); }
LumoColour LumoDefaults::statusColourForNotGood() const { return colour("StatusColourForNotGood", {0, 0, 0, 0}); }
LumoColour LumoDefaults::statusColourForNone() const { return colour("StatusColourForNone", {0, 0, 0, 0}); }
bool LumoDefaults::loggingIncludesMetadata() const { return flag("LoggingIncludesMetadata"); }
bool LumoDefaults::loggingIncludesSubclips() const { return flag("LoggingIncludesSubclips"); }
bool LumoDefaults::proxyExportSaveFlattened() const { return flag("ProxyExportSaveFlattened"); }
bool LumoDefaults::proxyExportShowTimecodeTrack() const { return flag("ProxyExportShowTimecodeTrack"); }
// clang-format on

std::optional<std::string> LumoDefaults::previewApplication() const
{
    return defaults_.stringForKey("PreviewApplication");
}

// An empty optional leaves the former choice in place; it doesn't clear the setting.
// setPreviewApplications treats its list in the same way.
void LumoDefaults::setPreviewApplication(std::optional<std::string> const& name)
{
    if (name)
        defaults_.setObject(Value(*name), "PreviewApplication");
}

std::optional<Foundation::Array> LumoDefaults::previewApplications() const
{
    return defaults_.arrayForKey("UserPreviewApplications");
}

void LumoDefaults::setPreviewApplications(std::optional<Foundation::Array> const& applications)
{
    if (applications)
        defaults_.setObject(Value(*applications), "UserPreviewApplications");
}

bool LumoDefaults::overlay(char const* key) const
{
    // A detail shows only if the main switch and its own flag are both on. Turning the main switch
    // off hides the details without changing their stored flags, so they come back as they were.
    return metadataOverlayShowOverlay() && flag(key);
}

LumoColour LumoDefaults::colour(char const* key, LumoColour builtIn) const
{
    std::optional<Foundation::Array> const stored = defaults_.arrayForKey(key);
    // The stored array counts as a whole or not at all: with another length than four, or one
    // component that isn't a number, the built-in colour is returned and no parts are mixed.
    if (!stored || stored->size() != 4)
        return builtIn;
    for (Value const& component : *stored)
        if (!component.is<double>() && !component.is<std::int64_t>())
            return builtIn;
    return {(*stored)[0].realValue(), (*stored)[1].realValue(), (*stored)[2].realValue(), (*stored)[3].realValue()};
}

// Builds the sample name from the current options. With the built-in values, title and subclip
// index on and the rest off, it gives "Clip Title_1.mov". With all five on it gives "Source
// Name_Clip Title_060a2b...2bf85f_04244820_04244820_1.mov". If title and UMID are both off,
// "C0001" takes their place, so the name always has a middle part.
std::string LumoDefaults::exampleOutputFilename() const
{
    std::string name;
    if (useDiscNameInFilename())
        name += "Source Name_";
    bool const title = useClipTitleInFilename();
    bool const umid = useUMIDInFilename();
    if (title && umid)
        name += "Clip Title_060a2b...2bf85f";
    else if (title)
        name += "Clip Title";
    else if (umid)
        name += "060a2b...2bf85f";
    else
        name += "C0001";
    if (useTimecodeInFilename())
        name += "_04244820_04244820";
    if (useSubclipIndexInFilename())
        name += "_1";
    return name + ".mov";
}

// --- folders -------------------------------------------------------------------------

std::optional<std::string> LumoDefaults::ensureDirectoryExists(std::optional<std::string> const& path)
{
    // Returns the expanded path, so callers get one they can use directly. A missing path and a
    // folder that can't be made both give an empty optional.
    if (!path)
        return std::nullopt;
    std::string expanded = expandingTilde(*path);
    // Whatever is thrown while making the folders is turned into the empty result, so the callers
    // test one thing and need no handlers of their own.
    try {
        LumoExtensions::createDirectories(expanded);
    } catch (...) {
        return std::nullopt;
    }
    return expanded;
}

std::optional<std::string> LumoDefaults::scratchDirectory() const
{
    // The lock is held through the whole creation; two threads asking at once would otherwise make
    // two folders, and only one would be remembered and removed later.
    std::lock_guard const lock(mutex_);
    // A forked child is another process: it makes a folder of its own.
    if (scratch_ && scratch_->first == ::getpid())
        return scratch_->second;
    std::optional<std::string> const parent = ensureDirectoryExists(defaults_.stringForKey("ScratchDirectory"));
    if (!parent)
        return std::nullopt;
    // A new folder with a name no one can foresee: a folder or link that
    // someone else made beforehand is never taken over.
    std::string pattern = PathStrings::appendingPathComponent(*parent, "skiffa." + std::to_string(::getpid()) + ".XXXXXX");
    // mkdtemp creates the folder and writes the chosen characters over the X's in place, so
    // afterwards pattern holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        Foundation::log("Cannot make a scratch folder in \"%s\"", parent->c_str());
        return std::nullopt;
    }
    struct stat status;
    // lstat doesn't follow a link, so a link in the folder's place fails the directory test. Owner
    // and mode have to match exactly. On a mismatch nothing is remembered, and the next call
    // starts afresh.
    if (::lstat(pattern.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 0777) != 0700) {
        Foundation::log("The scratch folder \"%s\" is not this user's alone", pattern.c_str());
        return std::nullopt;
    }
    scratch_.emplace(::getpid(), pattern);
    return pattern;
}

void LumoDefaults::removeScratchDirectory()
{
    std::optional<std::string> scratch;
    {
        // The path is taken and forgotten under the lock, and the deletion runs after it is
        // released, so other threads don't wait for the disk. A scratchDirectory call in the
        // meantime makes a new folder. In a forked child the process number differs, so the
        // parent's folder is left alone.
        std::lock_guard const lock(mutex_);
        if (!scratch_ || scratch_->first != ::getpid())
            return;
        scratch = scratch_->second;
        scratch_.reset();
    }
    // Only a real folder (never a link), this user's, mode 0700: what was
    // made for this process, not something put in its place since.
    struct stat status;
    if (::lstat(scratch->c_str(), &status) != 0)
        return;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 0777) != 0700) {
        Foundation::log("The scratch folder \"%s\" is not this process's own; it is left", scratch->c_str());
        return;
    }
    std::error_code failed;
    // With the error code given, a failure is reported instead of thrown. Links found inside are
    // removed themselves, not followed.
    std::filesystem::remove_all(*scratch, failed);
    if (failed)
        Foundation::log("Could not remove the scratch folder \"%s\": %s", scratch->c_str(), failed.message().c_str());
}

bool LumoDefaults::locationIsAcceptableForCache(std::optional<std::string> const& path)
{
    // The path is tested first because the calls after it dereference it. It also has to lie on a
    // volume that can be determined and that isn't a Glimmer one.
    return path && LumoVolumeUtilities::volumeURL(*path) && !LumoVolumeUtilities::volumeIsGlimmer(*path);
}

// Looks for the root in three places: the remembered path, the stored setting if its volume is
// acceptable, and then the factory folder. Every result goes through ensureDirectoryExists, so a
// folder deleted while the program runs is made again on the next call.
std::optional<std::string> LumoDefaults::persistentRootDirectory()
{
    std::optional<std::string> resolved;
    {
        // The member is copied in a short block and the lock released before the rest, because
        // setPersistentRootDirectory, called further down, takes the same mutex.
        std::lock_guard const lock(mutex_);
        resolved = persistentRootDirectory_;
    }
    if (resolved)
        return ensureDirectoryExists(resolved);
    if (std::optional<std::string> const stored = defaults_.stringForKey("PersistentRootDirectory")) {
        std::string const expanded = expandingTilde(*stored);
        if (locationIsAcceptableForCache(expanded)) {
            std::lock_guard const lock(mutex_);
            persistentRootDirectory_ = expanded;
            return ensureDirectoryExists(expanded);
        }
    }
    // Reached when the setting is missing or its volume isn't acceptable. The setter then replaces
    // the stored setting with the factory folder, already expanded because ensureDirectoryExists
    // returns it so.
    if (std::optional<std::string> const factory = ensureDirectoryExists(factoryPersistentRootDirectory()))
        setPersistentRootDirectory(*factory);
    // The member is read again instead of returning the factory path, since the setter ignores a
    // location that isn't acceptable. In that case there is no root and the result is empty.
    std::lock_guard const lock(mutex_);
    return persistentRootDirectory_ ? ensureDirectoryExists(persistentRootDirectory_) : std::nullopt;
}

void LumoDefaults::setPersistentRootDirectory(std::string const& path)
{
    // A location that isn't acceptable is ignored without a word: setting and remembered path both
    // keep their former values. A caller that needs to know has to ask for the root afterwards.
    if (!locationIsAcceptableForCache(path))
        return;
    defaults_.setObject(Value(path), "PersistentRootDirectory");
    std::lock_guard const lock(mutex_);
    persistentRootDirectory_ = path;
}

// A folder with a setting of its own is used as stored, without the component:
// PersistentProxiesDirectory set to "~/P" gives the expanded P, not P/Proxies. Without one, the
// component goes below the root. A null key means that there is no such setting. If the stored
// folder can't be made the result is empty; the root isn't tried instead.
std::optional<std::string> LumoDefaults::folderOrRoot(char const* key, char const* component)
{
    if (key != nullptr)
        if (std::optional<std::string> const stored = defaults_.stringForKey(key))
            return ensureDirectoryExists(stored);
    return ensureDirectoryExists(join(persistentRootDirectory(), component));
}

// Makes the same choice as folderOrRoot but only names the place and doesn't create the final
// folder. The root itself may still be made: when none is remembered yet, persistentRootDirectory
// has to find one first.
std::optional<std::string> LumoDefaults::folderOrRootLocation(char const* key, char const* component)
{
    if (key != nullptr)
        if (std::optional<std::string> const stored = defaults_.stringForKey(key))
            return expandingTilde(*stored);
    std::optional<std::string> root;
    {
        std::lock_guard const lock(mutex_);
        root = persistentRootDirectory_;
    }
    return join(root ? std::optional<std::string>(expandingTilde(*root)) : persistentRootDirectory(), component);
}

std::optional<std::string> LumoDefaults::persistentProxiesDirectory()
{
    return folderOrRoot("PersistentProxiesDirectory", "Proxies");
}

std::optional<std::string> LumoDefaults::persistentThumbnailsDirectory()
{
    // Thumbnails have no setting of their own, so they always lie below the persistent root.
    return folderOrRoot(nullptr, "Thumbnails");
}

std::optional<std::string> LumoDefaults::persistentProxiesLocation()
{
    return folderOrRootLocation("PersistentProxiesDirectory", "Proxies");
}

std::optional<std::string> LumoDefaults::persistentThumbnailsLocation()
{
    return folderOrRootLocation(nullptr, "Thumbnails");
}

std::optional<std::string> LumoDefaults::persistentDeviceIconsDirectory()
{
    return folderOrRoot("PersistentDeviceIconsDirectory", "Icons");
}

std::optional<std::string> LumoDefaults::persistentDatabaseDirectory()
{
    // A setting that names the catalogue file itself: its folder is made,
    // never a folder in the file's place.
    if (std::optional<std::string> const stored = defaults_.stringForKey("PersistentDatabaseDirectory");
        stored && namesDatabaseFile(*stored)) {
        std::string const file = expandingTilde(*stored);
        // If the parent folder can't be made there is no usable place for the file, and the result
        // is empty; the default folder isn't used in its stead.
        if (!ensureDirectoryExists(PathStrings::deletingLastPathComponent(file)))
            return std::nullopt;
        return file;
    }
    return folderOrRoot("PersistentDatabaseDirectory", "Databases");
}

std::optional<std::string> LumoDefaults::persistentDatabaseLocation()
{
    std::optional<std::string> const folder = persistentDatabaseDirectory();
    if (!folder)
        return std::nullopt;
    // persistentDatabaseDirectory may already have returned the file itself. Without this test the
    // name would be appended twice and the file taken for a folder.
    if (namesDatabaseFile(*folder))
        return folder;
    return PathStrings::appendingPathComponent(*folder, persistentDatabaseName());
}

// --- observing ---------------------------------------------------------------------

LumoDefaults::Observation LumoDefaults::addObserver(std::string const& key, Observer observer)
{
    return defaults_.addObserver(key, std::move(observer));
}

std::vector<LumoDefaults::Observation> LumoDefaults::addMetadataOverlayObserver(Observer const& observer)
{
    std::vector<Observation> observations;
    // One registration is made for each key, so the handles come back in the order of
    // MetadataOverlayKeys.
    for (char const* key : MetadataOverlayKeys)
        observations.push_back(defaults_.addObserver(key, observer));
    return observations;
}

// The codec lookup stands below the settings and asks them whether to skip
// its check ("OverrideComponentCheck"): they hand it their reader when the
// core loads.
[[maybe_unused]] static bool const codecOverrideReaderInstalled = [] {
    // The lambda only stores a way to ask. The shared settings aren't built while static objects
    // are being initialised, but when the lookup first calls it, and each call reads the current
    // value. The bool exists only so that this runs at load.
    LumoCodecLookup::setDefaultOverrideCheck([] { return LumoDefaults::sharedDefaults().overrideComponentCheck(); });
    return true;
}();
