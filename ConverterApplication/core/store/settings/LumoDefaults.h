// Every setting of the application: its registered default, its typed
// accessor and, for some, a notification when it changes; and the
// application's folders (import, scratch, persistent cache, catalogue)
// derived from the settings. All live in the user defaults of the
// application's domain.
#pragma once

#include "Foundation/UserDefaults.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

// Posted (no sender) when one of the clip filter's settings changed.
inline constexpr char kLumoClipsFiltersChanged[] = "kLumoClipsFiltersChanged";

// A colour as stored under the status colour keys: an array of four reals.
struct LumoColour {
    double r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(LumoColour const&, LumoColour const&) = default;
};

class LumoDefaults;

// Turns every change of the keys it observes into a notification of its
// name (no sender, on the changing thread); without a name it posts nothing.
class LumoDefaultsObserver {
public:
    explicit LumoDefaultsObserver(std::string notification = {}) : notification_(std::move(notification)) {}
    virtual ~LumoDefaultsObserver() = default;
    virtual void observeValue(Foundation::UserDefaults::Change const& change);

private:
    std::string notification_;
};

// Rewrites "ExampleOutputFilename" of the defaults whenever a naming option
// changes.
class LumoFileNameOptionsObserver : public LumoDefaultsObserver {
public:
    explicit LumoFileNameOptionsObserver(LumoDefaults& defaults) : defaults_(defaults) {}
    void observeValue(Foundation::UserDefaults::Change const& change) override;

private:
    LumoDefaults& defaults_;
};

class LumoDefaults {
public:
    // How a key's value is read and, from the command line, written.
    enum class Kind { Bool, Integer, Real, String, Data, Array, Colour };
    struct Key {
        char const* name;
        Kind kind;
        // Registered with a default; the others read as absent.
        bool registered;
        // The registered default: a number (1 and 0 for switches) or a
        // text; none for the folders, which come from the environment.
        double number = 0;
        char const* text = nullptr;
    };
    // Every key of the application's own, registered ones first, in the
    // order the settings are grouped.
    static std::span<Key const> keys();
    // The registered defaults as they are registered now (the factory
    // folders from the environment of this moment).
    static Foundation::Dictionary registrationDictionary();

    // The settings of the standard user defaults, set up once on first use.
    static LumoDefaults& sharedDefaults();
    // Settings over other defaults (tests): registers the defaults, writes
    // "DefaultsVersion" and the example file name, and starts observing
    // the file-name options and the clip filter.
    explicit LumoDefaults(Foundation::UserDefaults& defaults);
    LumoDefaults(LumoDefaults const&) = delete;
    LumoDefaults& operator=(LumoDefaults const&) = delete;

    Foundation::UserDefaults& userDefaults() const { return defaults_; }

    // The factory folders, "~" kept for a folder under the home folder:
    // import in the user's videos folder, export in the cache folder, the
    // persistent root in the data folder (XDG folders).
    static std::string factoryDefaultImportDirectory();
    static std::string factoryDefaultExportDirectory();
    static std::string factoryPersistentRootDirectory();
    // The user's desktop folder (XDG_DESKTOP_DIR of user-dirs.dirs, else
    // ~/Desktop), in full.
    static std::string userDesktopDirectory();
    // The user's videos folder (XDG_VIDEOS_DIR, else ~/Videos).
    static std::string userVideosDirectory();
    // The home folder ($HOME) as "~" at the start of a path, and back.
    static std::string abbreviatingWithTilde(std::string const& path);
    static std::string expandingTilde(std::string const& path);

    // --- import ------------------------------------------------------------
    std::optional<std::string> importDirectory() const;
    // Stores the path unchanged and the alias of the expanded path under
    // "ImportDirectoryAlias", which goes when no alias can be made.
    void setImportDirectory(std::string const& path);
    std::optional<Foundation::Data> importDirectoryAlias() const;
    std::optional<std::string> exportDirectory() const;
    void setExportDirectory(std::string const& path);
    bool convertToOutputDirectory() const;
    bool overwriteFiles() const;
    bool makeFilenamesUnique() const { return !overwriteFiles(); }
    bool useDiscNameForClipsFolder() const;
    bool useDiscNameInFilename() const;
    bool useClipTitleInFilename() const;
    bool useUMIDInFilename() const;
    bool useTimecodeInFilename() const;
    bool useSubclipIndexInFilename() const;
    std::int64_t importFormat() const;
    std::int64_t importWorkItemsLimit() const;
    bool clipHandlesEnabled() const;
    std::int64_t clipHandlesSeconds() const;
    bool importOnlyMonitoredAudioChannels() const;
    bool clearSubclipEnabledFlagAfterImport() const;
    bool sendFilesToFinalCutPro() const;
    void setSendFilesToFinalCutPro(bool send);
    bool openOutputFile() const;
    std::optional<std::string> previewApplication() const;
    // Nothing is ignored: the stored value stays.
    void setPreviewApplication(std::optional<std::string> const& name);
    std::optional<Foundation::Array> previewApplications() const;
    void setPreviewApplications(std::optional<Foundation::Array> const& applications);
    bool dumpFinalCutProImportFile() const;
    bool makeImportedTimecodeTrackVisible() const;
    bool createFinalCutProXML() const;
    bool ejectDiscAfterAutoConversion() const;
    // "Source Name_" when the source name is used, the clip part, the
    // timecodes and the subclip index as the options say, then ".mov".
    std::string exampleOutputFilename() const;

    // --- start-up and sources ------------------------------------------------
    bool autoAddFiles() const;
    bool autoConvertFiles() const;
    bool inhibitStartupNotice() const;
    bool initialiseSmartFolder() const;
    bool promptForUserConfiguration() const;
    void setPromptForUserConfiguration(bool prompt);
    bool warnIfProCodecsNotInstalled() const;
    bool overrideComponentCheck() const;
    bool showOfflineDiscs() const;
    bool resolvePersistentSourceAliases() const;
    bool enableFullscreenPlaybackFromLyrnDevices() const;
    bool enableSaveChangesFromKlobSources() const;

    // --- persistent cache and folders ---------------------------------------
    bool enablePersistentCache() const;
    double persistentSpaceLimitPercentage() const;
    void setPersistentSpaceLimitPercentage(double percentage);
    bool fetchProxiesAutomatically() const;
    double convertProxyThreshold() const;
    bool fetchThumbnailsAutomatically() const;

    // The path with "~" expanded, every missing folder of it made; nothing
    // when that fails. An existing file at the path counts as existing.
    static std::optional<std::string> ensureDirectoryExists(std::optional<std::string> const& path);
    // A folder of this process alone in "ScratchDirectory": made once per
    // process, new ("skiffa.<pid>.XXXXXX", mode 0700, owned by the process's
    // user), never one that existed before; nothing when none can be made.
    std::optional<std::string> scratchDirectory() const;
    // Removes the scratch folder this process made, with what it holds
    // (links inside it as links); nothing when it made none.
    void removeScratchDirectory();
    // The stored root when its volume is acceptable, else the factory root,
    // which is then stored; kept for the life of the object.
    std::optional<std::string> persistentRootDirectory();
    void setPersistentRootDirectory(std::string const& path);
    // The path's volume has a mount point and is no optical disc.
    static bool locationIsAcceptableForCache(std::optional<std::string> const& path);
    std::optional<std::string> persistentProxiesDirectory();
    std::optional<std::string> persistentThumbnailsDirectory();
    // Where the two folders above are, made or not (nothing is made but the
    // root, the first time it is resolved): a lookup that finds the folder
    // it made before at the same place need not make sure of it again.
    std::optional<std::string> persistentProxiesLocation();
    std::optional<std::string> persistentThumbnailsLocation();
    std::optional<std::string> persistentDeviceIconsDirectory();
    std::optional<std::string> persistentDatabaseDirectory();
    static std::string persistentDatabaseName() { return "Database.sqlite3"; }
    // The catalogue file: the database folder itself when its last
    // component is the database name (ignoring case), else in that folder.
    std::optional<std::string> persistentDatabaseLocation();
    static std::string inProgressFilenamePrefix() { return "InProgress-"; }

    // --- sound channels --------------------------------------------------------
    bool enableSoundChannel0() const;
    bool enableSoundChannel1() const;
    bool enableSoundChannel2() const;
    bool enableSoundChannel3() const;

    // --- display ------------------------------------------------------------------
    bool imageFileDisplayMode() const;
    bool listFileDisplayMode() const;
    bool clipListDisplayMode() const;
    void setImageFileDisplayMode();
    void setListFileDisplayMode();
    void setClipListDisplayMode();
    std::int64_t metadataDisplayMode() const;
    bool imageOptionsShowTitle() const;
    bool metadataOverlayShowOverlay() const;
    // Each yes only when the master switch and its own key are yes.
    bool metadataOverlayShowVideoFormat() const;
    bool metadataOverlayShowVideoBitRate() const;
    bool metadataOverlayShowAudioDetail() const;
    bool metadataOverlayShowEditRate() const;
    bool metadataOverlayShowTimecodeType() const;
    bool metadataOverlayShowClipStatus() const;
    bool metadataOverlayShowProxyStatus() const;
    bool metadataOverlayShowSubclipStatus() const;
    bool metadataOverlayShowEssenceMarks() const;
    bool filterStatusShowAllClips() const;
    void setFilterStatusShowAllClips(bool show);
    bool filterStatusGoodShots() const;
    bool filterStatusKeepShots() const;
    bool filterStatusNoneShots() const;
    bool filterStatusNotGoodShots() const;
    // A stored array of four numbers, else the built-in colour: OK red and
    // KEEP orange at alpha 0.6, NG and none clear.
    LumoColour statusColourForOK() const;
    LumoColour statusColourForKeep() const;
    LumoColour statusColourForNotGood() const;
    LumoColour statusColourForNone() const;

    // --- logging and export ---------------------------------------------------------
    bool loggingIncludesMetadata() const;
    bool loggingIncludesSubclips() const;
    bool loggingIncludesThumbnail() const { return true; }
    bool proxyExportSaveFlattened() const;
    bool proxyExportShowTimecodeTrack() const;

    // --- observing ------------------------------------------------------------
    using Observer = Foundation::UserDefaults::Observer;
    using Observation = Foundation::UserDefaults::Observation;
    Observation addObserver(std::string const& key, Observer observer);
    // "ImageOptionsShowTitle", the master switch and the nine overlay keys.
    std::vector<Observation> addMetadataOverlayObserver(Observer const& observer);

private:
    bool flag(char const* key) const;
    bool overlay(char const* key) const;
    LumoColour colour(char const* key, LumoColour builtIn) const;
    std::optional<std::string> folderOrRoot(char const* key, char const* component);
    std::optional<std::string> folderOrRootLocation(char const* key, char const* component);

    Foundation::UserDefaults& defaults_;
    mutable std::mutex mutex_;
    std::optional<std::string> persistentRootDirectory_;
    mutable std::optional<std::pair<pid_t, std::string>> scratch_;
    LumoFileNameOptionsObserver filenameOptionsObserver_{*this};
    LumoDefaultsObserver clipsFilterObserver_{kLumoClipsFiltersChanged};
    std::vector<Observation> observations_;
};
