// The export window's state and rules, without the window: the item, the
// targets and presets menus, the front panel's texts, the clip name, the
// settings kept in the converter's domain, and the export itself (the host
// renders the item into an intermediate movie that goes to the export
// server). Every value the window shows is a property whose changes are
// told to observers under its key; the window is a thin view over it.
#pragma once

#include "Foundation/Observable.h"
#include "HostInterface.h"
#include "SendoffPresets.h"
#include "SendoffTarget.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Foundation {
class UserDefaults;
class XMLDocument;
} // namespace Foundation

// A clip or sequence to export.
struct SendoffItem {
    HostElement* element = nullptr;
    bool enabled = true;
    std::string name;
    std::shared_ptr<Foundation::XMLDocument const> xml;
    // The index of its preset among the presets.
    std::optional<std::size_t> preset;
    // The front panel's text for the export server, only with a real preset.
    std::optional<std::string> frontPanel;
};

struct SendoffMenuItem {
    std::string title;
    bool separator = false;
    // Of the target or the preset the item stands for.
    std::size_t index = 0;
    // Disc targets carry the destination image.
    bool hasImage = false;
};

// A text of the window, its runs plain or bold.
struct SendoffStyledText {
    struct Run {
        std::string text;
        bool bold = false;
        friend bool operator==(Run const&, Run const&) = default;
    };
    std::vector<Run> runs;
    std::string plainText() const;
    friend bool operator==(SendoffStyledText const&, SendoffStyledText const&) = default;
};

namespace SendoffKeys {
inline constexpr char exportSequences[] = "exportSequences";
inline constexpr char exportSequenceNamesDisplay[] = "exportSequenceNamesDisplay";
inline constexpr char exportFilename[] = "exportFilename";
inline constexpr char validExportFilename[] = "validExportFilename";
inline constexpr char canDefineExportFilename[] = "canDefineExportFilename";
inline constexpr char useCustomExportFilename[] = "useCustomExportFilename";
inline constexpr char exportConfigurationSupported[] = "exportConfigurationSupported";
inline constexpr char exportTargetWritable[] = "exportTargetWritable";
inline constexpr char exportAnamophic[] = "exportAnamophic";
inline constexpr char exportLocation[] = "exportLocation";
inline constexpr char exportIntermediateLocation[] = "exportIntermediateLocation";
inline constexpr char selectedExportTarget[] = "selectedExportTarget";
inline constexpr char selectedExportSequence[] = "selectedExportSequence";
inline constexpr char targetsMenu[] = "targetsMenu";
inline constexpr char presetsMenu[] = "presetsMenu";
inline constexpr char selectedPreset[] = "selectedPreset";
inline constexpr char frontPanelDisplay[] = "frontPanelDisplay";
} // namespace SendoffKeys

class SendoffController : public Foundation::Observable {
public:
    // What the controller does outside itself, replaceable in tests.
    struct Environment {
        // The converter's settings domain lies here (empty: the user's).
        std::string defaultsFolder;
        // The mount points of the mounted removable discs, in order.
        std::function<std::vector<std::string>()> glimmerVolumes;
        std::function<bool(std::string const&)> isGlimmer;
        // The volume holding the path is mounted for writing.
        std::function<bool(std::string const&)> volumeIsWritable;
        // Seconds since 2001-01-01 00:00 UTC.
        std::function<double()> now;
        // The export server: reached before the render; handed the movie,
        // answering whether it took it (a refusal was shown to the user).
        std::function<bool()> connect;
        std::function<bool(std::string const& movie, std::string const& directory,
                           std::optional<std::string> const& name, std::optional<std::string> const& frontPanel,
                           bool useCustomFilename, bool anamorphic)>
            exportMovie;
        // Runs the window modally until stopWindow; the window tells
        // windowVisible and windowDidBecomeKey meanwhile.
        std::function<void(SendoffController&)> runWindow;
        std::function<void()> stopWindow;
        // The help document's viewer: answers whether it opened the file.
        std::function<bool(std::string const& file)> openDocument;
        // Where the converter application is looked for (empty: the
        // desktop's applications folders).
        std::vector<std::string> applicationFolders;
        // The presets file (the plug-in's "Presets.plist"), read once per
        // process; or the presets from elsewhere.
        std::string presetsPath;
        std::function<std::shared_ptr<std::vector<SendoffPreset> const>()> presets;
    };

    explicit SendoffController(Environment environment);
    ~SendoffController() override;

    // Runs the window for the items with the host's installed preset names.
    void presentWithSequences(std::vector<SendoffItem> items, std::vector<std::string> presetNames);

    // --- what the window shows ----------------------------------------------
    std::string exportSequenceNamesDisplay() const;
    std::string exportFilename() const;
    // Takes the name validated (see validateExportFilename).
    void setExportFilename(std::string const& name);
    bool validExportFilename() const;
    bool canDefineExportFilename() const { return canDefineExportFilename_; }
    bool useCustomExportFilename() const { return useCustomExportFilename_; }
    void setUseCustomExportFilename(bool use);
    bool exportConfigurationSupported() const { return exportConfigurationSupported_; }
    bool exportTargetWritable() const { return exportTargetWritable_; }
    bool exportAnamophic() const { return exportAnamorphic_; }
    void setExportAnamophic(bool anamorphic);
    std::string exportLocation() const;
    std::string exportIntermediateLocation() const;

    std::vector<SendoffItem> const& exportSequences() const { return items_; }
    std::vector<SendoffTarget> const& targets() const { return targets_; }
    std::vector<SendoffMenuItem> const& targetsMenu() const { return targetsMenu_; }
    std::optional<std::size_t> selectedExportTarget() const { return selectedTarget_; }
    void setSelectedExportTarget(std::size_t index);
    std::vector<SendoffMenuItem> const& presetsMenu() const { return presetsMenu_; }
    std::vector<SendoffPreset> const& presets() const;
    std::optional<std::size_t> selectedPreset() const;
    void choosePreset(std::size_t index);
    SendoffStyledText const& frontPanelPreamble() const { return preamble_; }
    SendoffStyledText const& frontPanelDisplay() const { return frontPanel_; }
    // The host's render flags: video, sound, self-contained, every frame
    // recompressed, the selection only.
    unsigned hostExportFlags() const;
    void setExportOptions(unsigned flags);

    // --- actions ---------------------------------------------------------------
    void startExport();
    void closeExportWindow();
    void showHelp();
    void chooseExportLocation();
    void chooseExportIntermediateLocation();
    void setWindowVisible(bool visible) { windowVisible_ = visible; }
    void windowDidBecomeKey();

    // --- the rules ---------------------------------------------------------------
    // Safe for the disc, leading full stops gone, "C0000" (".MXF") made
    // "C0001" (".MXF"), which the disc never names a clip.
    static std::string validateExportFilename(std::string const& name);
    // The texts of the sound rules the codec breaks, prefixed "For <name>, "
    // with the display name of the codec's first preset that has one; empty
    // when it breaks none.
    static std::string audioErrors(std::string const& codec, long count, long depth, long frequency,
                                   SendoffPresets const& presets);
    static std::string hostErrorString(int code);
    static constexpr char currentSettingsUnsupported[] = "The current sequence settings are unsupported";

    // The targets of the mounted discs and the local folder.
    void buildTargetsList();
    Foundation::UserDefaults& defaults() { return *defaults_; }

protected:
    std::span<KeyDependency const> keyDependencies() const override;

private:
    bool selectedTargetIsWritable() const;
    void buildPresetsMenu();
    void rebuildTargetsMenu();
    void updateDisplayForCurrentSettings();
    void showCustomSettingsWarning();
    void doExport(SendoffItem& item, SendoffTarget const& target);
    std::string localExportDirectory() const;
    std::string intermediateDirectory() const;
    std::string uniqueWriteTestFolder(SendoffTarget const& target) const;
    template <class T>
    void change(char const* key, T& field, T value);

    Environment environment_;
    std::unique_ptr<Foundation::UserDefaults> defaults_;
    std::shared_ptr<std::vector<SendoffPreset> const> loadedPresets_;
    std::vector<std::string> installedPresets_;
    std::vector<SendoffItem> items_;
    std::optional<std::size_t> selectedItem_;
    std::vector<SendoffTarget> targets_;
    std::vector<SendoffMenuItem> targetsMenu_;
    std::optional<std::size_t> selectedTarget_;
    std::vector<SendoffMenuItem> presetsMenu_;
    SendoffStyledText preamble_;
    SendoffStyledText frontPanel_;
    std::string customFilename_;
    bool exportAudio_ = true;
    bool exportVideo_ = true;
    bool selfContained_ = false;
    bool recompressAllFrames_ = false;
    bool selectionOnly_ = true;
    bool exportConfigurationSupported_ = false;
    bool exportTargetWritable_ = false;
    bool exportAnamorphic_ = false;
    bool canDefineExportFilename_ = false;
    bool useCustomExportFilename_ = false;
    bool customSettingsWarningIssued_ = false;
    bool customSettingsWarningDeferred_ = false;
    bool windowVisible_ = false;
};
