/*
 * Holds the state behind the export window and carries out the export. presentWithSequences resets
 * that state, lists the destinations and presets, then runs the window. While it runs, choosing a
 * target or a preset recomputes the front panel text and the flags that say whether an export may
 * start. startExport tests those flags, closes the window and calls doExport, which has the host
 * render an intermediate movie and hands it to the environment's exportMovie. Fields that the
 * window shows are changed between notifications, and the environment's callbacks supply volumes,
 * clock, window and server.
 */
#include "SendoffController.h"

#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/support/LumoMachineUtilities.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "Devices/Volumes.h"
#include "Foundation/Exception.h"
#include "Foundation/InstallLayout.h"
#include "Foundation/PathStrings.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/Workspace.h"
#include "Foundation/XMLDocument.h"
#include "Platform/AppKit/PanelPresenter.h"
#include "SendoffSequenceUtils.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

// defaults_ is opened on this domain, so the two directory keys below are read from and written to
// settings shared with the converter.
constexpr char converterDomain[] = "com.vorn.quel.skiffa";
constexpr char exportDirectoryKey[] = "ExportDirectory";
constexpr char localExportDirectoryKey[] = "LocalExportDirectory";
constexpr char exportFailed[] = "Export Failed";

// In each pair the first key is derived from the second: a change of the second also changes what
// the first's getter returns. For example, exportFilename() reads selectedExportTarget, and
// validExportFilename follows exportFilename. A getter that starts to read another observable
// field needs a pair here, and the array size must grow with it.
constexpr std::array<Foundation::Observable::KeyDependency, 9> sendoffKeyDependencies = {{
    {SendoffKeys::exportSequenceNamesDisplay, SendoffKeys::exportSequences},
    {SendoffKeys::exportFilename, SendoffKeys::useCustomExportFilename},
    {SendoffKeys::exportFilename, SendoffKeys::canDefineExportFilename},
    {SendoffKeys::exportFilename, SendoffKeys::selectedExportTarget},
    {SendoffKeys::exportFilename, SendoffKeys::selectedExportSequence},
    {SendoffKeys::validExportFilename, SendoffKeys::useCustomExportFilename},
    {SendoffKeys::validExportFilename, SendoffKeys::canDefineExportFilename},
    {SendoffKeys::validExportFilename, SendoffKeys::selectedExportTarget},
    {SendoffKeys::validExportFilename, SendoffKeys::exportFilename},
}};

// Seconds since 2001-01-01 00:00 UTC, the reference date of the movie names.
double sendoffSecondsSinceReferenceDate()
{
    // This is the reference date as a Unix time, so a clock at 978307201.5 gives 1.5. doExport
    // names the movie with the fraction, while the write test uses whole seconds.
    constexpr double referenceDate = 978307200.0;
    auto const now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count() - referenceDate;
}

std::vector<std::string> sendoffMountedDiscs()
{
    std::vector<std::string> discs;
    for (Devices::RemovableMedium const& medium : Devices::mountedRemovableMedia())
        if (LumoVolumeUtilities::volumeIsGlimmer(medium.mountPoint))
            discs.push_back(medium.mountPoint);
    return discs;
}

// The desktop's opener of documents, found on PATH.
bool sendoffOpenWithViewer(std::string const& file)
{
    char const* const path = std::getenv("PATH");
    // The fallback serves only an unset PATH. One that is set but empty gives a single empty
    // entry, which is skipped, and the result is false.
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        // A missing colon makes find return npos, which min turns into the end of the string. With
        // "/a:/b" the entries are 0 to 2 and 3 to 5; start then becomes 6, past the size of 5, and
        // the loop ends.
        std::size_t const end = std::min(folders.find(':', start), folders.size());
        std::string const viewer = folders.substr(start, end - start) + "/xdg-open";
        // The first executable xdg-open decides the result. If it fails to open the file, later
        // folders are not tried.
        if (end > start && ::access(viewer.c_str(), X_OK) == 0)
            return Foundation::Workspace::openFile(file, viewer) == Foundation::Workspace::kNoError;
        start = end + 1;
    }
    return false;
}

bool sendoffContains(std::vector<std::string> const& names, std::string const& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string sendoffDecimal(long value)
{
    return std::to_string(value);
}

} // namespace

std::string SendoffStyledText::plainText() const
{
    std::string text;
    for (Run const& run : runs)
        text += run.text;
    return text;
}

// Fills in only the callbacks the caller left empty. runWindow, stopWindow, connect and
// exportMovie get no default here, so each is tested where it is used.
SendoffController::SendoffController(Environment environment) : environment_(std::move(environment))
{
    if (!environment_.glimmerVolumes)
        environment_.glimmerVolumes = sendoffMountedDiscs;
    if (!environment_.isGlimmer)
        environment_.isGlimmer = LumoVolumeUtilities::volumeIsGlimmer;
    if (!environment_.volumeIsWritable)
        environment_.volumeIsWritable = LumoVolumeUtilities::volumeIsWritable;
    if (!environment_.now)
        environment_.now = sendoffSecondsSinceReferenceDate;
    if (!environment_.openDocument)
        environment_.openDocument = sendoffOpenWithViewer;
    // The path is copied into the lambda, so the callback does not depend on this object or on
    // later changes to environment_.
    if (!environment_.presets)
        environment_.presets = [path = environment_.presetsPath] { return SendoffPresets::exportPresets(path); };
    defaults_ = std::make_unique<Foundation::UserDefaults>(converterDomain, environment_.defaultsFolder);
    // Registered values are fallbacks for keys without a saved value. The local folder is
    // registered in its tilde form, which is why the getters expand the tilde before a path is
    // used.
    defaults_->registerDefaults({{exportDirectoryKey, Foundation::Value(LumoDefaults::factoryDefaultExportDirectory())},
                                 {localExportDirectoryKey,
                                  Foundation::Value(LumoDefaults::abbreviatingWithTilde(LumoDefaults::userVideosDirectory()))}});
}

SendoffController::~SendoffController() = default;

std::span<Foundation::Observable::KeyDependency const> SendoffController::keyDependencies() const
{
    return sendoffKeyDependencies;
}

// Sets a field between the two notifications, so observers can see the old value in the first and
// the new one in the second. T is deduced from both the field and the value, which is why callers
// wrap an index in std::optional to match the field exactly.
template <class T>
void SendoffController::change(char const* key, T& field, T value)
{
    willChangeValueForKey(key);
    field = std::move(value);
    didChangeValueForKey(key);
}

// Returns an empty table until presets are loaded, so callers can loop without a test. The
// reference is good only until presentWithSequences loads the table again.
std::vector<SendoffPreset> const& SendoffController::presets() const
{
    static std::vector<SendoffPreset> const none;
    return loadedPresets_ ? *loadedPresets_ : none;
}

std::optional<std::size_t> SendoffController::selectedPreset() const
{
    return selectedItem_ ? items_[*selectedItem_].preset : std::nullopt;
}

// --- presenting ---------------------------------------------------------------

void SendoffController::presentWithSequences(std::vector<SendoffItem> items, std::vector<std::string> presetNames)
{
    if (items.empty())
        return;
    // The converter may have changed its settings since the last run.
    defaults_->synchronize();
    installedPresets_ = std::move(presetNames);
    // Options do not carry over from the previous run: each presentation starts with video, audio
    // and selection only, and may show the custom settings warning once more.
    exportAudio_ = exportVideo_ = selectionOnly_ = true;
    selfContained_ = recompressAllFrames_ = false;
    customSettingsWarningIssued_ = customSettingsWarningDeferred_ = false;
    // Items and selection come first because setSelectedExportTarget takes the default clip name
    // from the selected item.
    change(SendoffKeys::exportSequences, items_, std::move(items));
    change(SendoffKeys::selectedExportSequence, selectedItem_, std::optional<std::size_t>(0));
    setExportAnamophic(SendoffSequenceUtils::isAnamorphic(*items_.front().xml));

    // Mounted discs are listed before the local folder, so target 0 is a disc whenever there is
    // one. No preset is chosen for a fresh item yet, so the display update inside
    // setSelectedExportTarget returns early, and choosePreset below draws the panel.
    buildTargetsList();
    rebuildTargetsMenu();
    if (!targets_.empty())
        setSelectedExportTarget(0);

    loadedPresets_ = environment_.presets();
    if (!loadedPresets_) {
        LumoAlertUtilities::alertWithTitle("No Presets",
                                           "Could not load the list of export presets. Please reinstall the plug-in.");
        return;
    }
    buildPresetsMenu();
    SendoffPresets const table(loadedPresets_);
    // The preset that matches the sequence is kept if it stands for the current settings or the
    // host has it installed. Otherwise the last entry of the table is used.
    SendoffPreset const* preset = table.presetWithSequenceXML(*items_.front().xml, installedPresets_);
    if (preset == nullptr ||
        (!preset->representsCurrentSettings && !sendoffContains(installedPresets_, preset->presetName)))
        preset = &presets().back();
    // The subtraction turns the pointer into an index, which is valid only while preset points
    // into the same vector that presets() returns.
    choosePreset(static_cast<std::size_t>(preset - presets().data()));

    if (environment_.runWindow)
        environment_.runWindow(*this);
    // The targets are dropped once runWindow returns, so an export has to happen while it is still
    // running; after this point startExport finds no selected target.
    windowVisible_ = false;
    change(SendoffKeys::targetsMenu, targetsMenu_, {});
    targets_.clear();
    selectedTarget_.reset();
}

// --- targets --------------------------------------------------------------------

std::string SendoffController::localExportDirectory() const
{
    return LumoDefaults::expandingTilde(
        defaults_->stringForKey(localExportDirectoryKey).value_or(LumoDefaults::userVideosDirectory()));
}

std::string SendoffController::intermediateDirectory() const
{
    return LumoDefaults::expandingTilde(
        defaults_->stringForKey(exportDirectoryKey).value_or(LumoDefaults::factoryDefaultExportDirectory()));
}

void SendoffController::buildTargetsList()
{
    targets_.clear();
    // Paths that differ only in ASCII case count as one target and the first is kept: after
    // "/media/DISC", "/media/disc" is not added.
    auto const add = [this](SendoffTarget target) {
        for (SendoffTarget const& present : targets_)
            if (PathStrings::equalIgnoringASCIICase(present.path, target.path))
                return;
        targets_.push_back(std::move(target));
    };
    for (std::string const& disc : environment_.glimmerVolumes()) {
        SendoffTarget target;
        target.setPathAndName(disc);
        add(std::move(target));
    }
    // The saved folder is replaced when it is gone or is itself a disc. The second case arises
    // after chooseExportLocation has saved a disc's path under the local key.
    std::string local = localExportDirectory();
    if (!LumoExtensions::isDirectory(local) || environment_.isGlimmer(local))
        // Linux homes have no "Movies": the user's videos folder, where the
        // converter imports to.
        local = LumoDefaults::expandingTilde(
            PathStrings::deletingLastPathComponent(LumoDefaults::factoryDefaultImportDirectory()));
    SendoffTarget target;
    target.setPathAndName(local);
    target.setIsLocal();
    add(std::move(target));
}

// Lists the discs first, then the other targets, each of those after a separator. An entry carries
// its index in targets_, not its place in the menu: two discs and a local folder give index 0,
// index 1, a separator, then index 2.
void SendoffController::rebuildTargetsMenu()
{
    std::vector<SendoffMenuItem> menu;
    for (std::size_t i = 0; i < targets_.size(); ++i)
        if (!targets_[i].isLocal() && environment_.isGlimmer(targets_[i].path))
            menu.push_back({targets_[i].name, false, i, true});
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        if (!targets_[i].isLocal() && environment_.isGlimmer(targets_[i].path))
            continue;
        if (!menu.empty())
            menu.push_back({"", true, 0, false});
        menu.push_back({targets_[i].name, false, i, false});
    }
    change(SendoffKeys::targetsMenu, targetsMenu_, std::move(menu));
}

std::string SendoffController::uniqueWriteTestFolder(SendoffTarget const& target) const
{
    return target.isLocal() ? target.path : target.path + "/General";
}

// Finds out by really writing, since a volume that reports itself writable may still refuse a
// file. The probe goes to the folder itself for a local target and to "General" on a disc, so a
// disc without that folder counts as not writable.
bool SendoffController::selectedTargetIsWritable() const
{
    if (!selectedTarget_)
        return false;
    std::string const folder = uniqueWriteTestFolder(targets_[*selectedTarget_]);
    if (!environment_.volumeIsWritable(folder))
        return false;
    // Creating and removing the probe relative to this descriptor keeps both in the same
    // directory, even if the path is renamed or remounted in between.
    int const directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return false;
    // Always a file of its own: one that already has the name (the user's,
    // a link) is neither written nor removed; the next second's name is
    // tried once in its place.
    long const seconds = static_cast<long>(environment_.now());
    bool writable = false;
    // With now at 700000000.9 the names end in 700000000 and then 700000001. Only EEXIST leads to
    // the second name; other failures, such as a read-only file system, end the test at once.
    for (long second : {seconds, seconds + 1}) {
        std::string const name = ".ombrawritetest_" + std::to_string(second);
        int const file = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        std::array<char, 1024> const zeros{};
        // A short write counts as failure, so a volume too full for 1024 bytes is reported as not
        // writable. The file is removed whatever the outcome.
        writable = ::write(file, zeros.data(), zeros.size()) == static_cast<ssize_t>(zeros.size());
        ::close(file);
        ::unlinkat(directory, name.c_str(), 0);
        break;
    }
    ::close(directory);
    return writable;
}

// Selects a target and refreshes what depends on it: the write test, the menu title, the file name
// rules and the panel. The index must be stored before selectedTargetIsWritable runs, because that
// method reads selectedTarget_. An index out of range changes nothing.
void SendoffController::setSelectedExportTarget(std::size_t index)
{
    if (index >= targets_.size())
        return;
    change(SendoffKeys::selectedExportTarget, selectedTarget_, std::optional<std::size_t>(index));
    SendoffTarget const& target = targets_[index];
    bool const writable = selectedTargetIsWritable();
    change(SendoffKeys::exportTargetWritable, exportTargetWritable_, writable);
    if (!writable) {
        // The title is rebuilt from target.name rather than extended, so selecting the same target
        // twice does not repeat the suffix. Separators are skipped because they carry index 0,
        // which would match the first target.
        std::vector<SendoffMenuItem> menu = targetsMenu_;
        for (SendoffMenuItem& item : menu)
            if (!item.separator && item.index == index)
                item.title = target.name + (target.isLocal() ? " (Read only)"
                                                             : " (Read only - check REC INHIBIT on front panel)");
        change(SendoffKeys::targetsMenu, targetsMenu_, std::move(menu));
    }
    bool const custom = target.supportsCustomFilenames();
    // This replaces a name typed earlier with the item's own. No notification is needed here,
    // because exportFilename depends on the two keys changed next.
    if (custom && selectedItem_)
        customFilename_ = validateExportFilename(items_[*selectedItem_].name);
    change(SendoffKeys::canDefineExportFilename, canDefineExportFilename_, custom);
    change(SendoffKeys::useCustomExportFilename, useCustomExportFilename_, custom);
    updateDisplayForCurrentSettings();
}

// --- presets --------------------------------------------------------------------

void SendoffController::buildPresetsMenu()
{
    // Entries hold their index in presets(), so skipped presets leave gaps in the numbers but not
    // in the menu. The current settings entry is listed whether or not the host has a preset of
    // that name; others need both their codec and an installed preset.
    std::vector<SendoffMenuItem> menu;
    for (std::size_t i = 0; i < presets().size(); ++i) {
        SendoffPreset const& preset = presets()[i];
        if (preset.representsCurrentSettings) {
            if (!menu.empty())
                menu.push_back({"", true, 0, false});
        } else if (!preset.codecInstalled() || !sendoffContains(installedPresets_, preset.presetName))
            continue;
        menu.push_back({preset.presetName, false, i, false});
    }
    change(SendoffKeys::presetsMenu, presetsMenu_, std::move(menu));
}

void SendoffController::choosePreset(std::size_t index)
{
    // An unset preset differs from every index, so the first choice goes through even for index 0.
    // Choosing the same preset again does nothing, and no notification is sent.
    if (!selectedItem_ || index >= presets().size() || items_[*selectedItem_].preset == index)
        return;
    willChangeValueForKey(SendoffKeys::selectedPreset);
    items_[*selectedItem_].preset = index;
    didChangeValueForKey(SendoffKeys::selectedPreset);
    updateDisplayForCurrentSettings();
}

// --- the front panel ------------------------------------------------------------

std::string SendoffController::audioErrors(std::string const& codec, long count, long depth, long frequency,
                                           SendoffPresets const& presets)
{
    // Each text is appended to those before it: no value is ever a format.
    std::string errors;
    if (frequency != 48000) {
        char kilohertz[64];
        std::snprintf(kilohertz, sizeof kilohertz, "%.1f", static_cast<double>(frequency) / 1000.0);
        errors += "Audio output frequency must be 48 kHz. You are using " + std::string(kilohertz) + " kHz. ";
    }
    std::string const channels = sendoffDecimal(count);
    if (SendoffSequenceUtils::knownHDVCodec(codec)) {
        if (depth != 16)
            errors += "Audio bit depth must be 16. You are using " + sendoffDecimal(depth) + "-bit. ";
        if (count != 2 && count != 4)
            errors += "Audio must be 2 or 4 channels. You are using " + channels + " channels. ";
    } else if (SendoffSequenceUtils::knownMivoCodec(codec)) {
        // The channel rule depends on the depth here: 8 channels pass with 16 bits but not with
        // 24. Any other depth gets one combined message, as no channel count could make it valid.
        if (depth == 24) {
            if (count != 4)
                errors += "24-bit audio must be 4 channels. You are using " + channels + " channels of 24-bit. ";
        } else if (depth == 16) {
            if (count != 4 && count != 8)
                errors += "16-bit audio must be 4 or 8 channels. You are using " + channels + " channels of 16-bit. ";
        } else
            errors += "Audio must be 4 or 8 channels of 16-bit audio or 4 channels of 24-bit audio. You are using " +
                      channels + " channels of " + sendoffDecimal(depth) + "-bit audio. ";
    } else if (SendoffSequenceUtils::knownDVCodec(codec)) {
        if (depth != 16)
            errors += "Audio bit depth must be 16. You are using " + sendoffDecimal(depth) + "-bit. ";
        if (count != 4)
            errors += "Audio must be 4 channels. You are using " + channels + " channels. ";
    }
    // The first preset of this codec with a display name supplies the "For ..." prefix. Without
    // one, the messages are returned as they are.
    if (!errors.empty())
        for (SendoffPreset const* preset : presets.presetsWithCodec(codec))
            if (!preset->codecDisplayName.empty())
                return "For " + preset->codecDisplayName + ", " + errors;
    return errors;
}

// Recomputes the panel texts, exportConfigurationSupported_ and the item's front panel value from
// the selected item, preset and target. It does nothing until all of item, preset and table are
// present, so callers may use it while the window's state is still being built.
void SendoffController::updateDisplayForCurrentSettings()
{
    if (!selectedItem_ || !items_[*selectedItem_].preset || !loadedPresets_)
        return;
    SendoffItem& item = items_[*selectedItem_];
    SendoffPreset const& preset = presets()[*item.preset];
    SendoffPresets const table(loadedPresets_);
    Foundation::XMLDocument const& xml = *item.xml;
    // The channel count comes from the sequence even when a preset is chosen, whereas codec, depth
    // and frequency then come from the preset. A preset can therefore be refused for one sequence
    // and accepted for another.
    long const count = SendoffSequenceUtils::audioOutputCount(xml);
    std::string codec;
    long depth = 0, frequency = 0;
    std::optional<std::string> text;
    if (preset.representsCurrentSettings) {
        codec = SendoffSequenceUtils::getSequenceCodec(xml).value_or("");
        depth = SendoffSequenceUtils::audioOutputDepth(xml);
        frequency = SendoffSequenceUtils::audioOutputFrequency(xml);
        // The sequence's own settings borrow the text of a preset with equal codec, depth and
        // frequency. If there is none, the marker text stands in and is recognised again further
        // down.
        if (SendoffPreset const* matching = table.presetWithSettings(codec, depth, frequency))
            text = matching->frontPanelTextForCount(count);
        else
            text = currentSettingsUnsupported;
    } else {
        codec = preset.codec;
        depth = preset.audioOutputDepth;
        frequency = preset.audioOutputFrequency;
    }
    std::string const errors = audioErrors(codec, count, depth, frequency, table);
    if (errors.empty() && !preset.representsCurrentSettings)
        text = preset.frontPanelTextForCount(count);

    SendoffStyledText preamble;
    if (selectedTarget_ && !targets_[*selectedTarget_].isLocal())
        preamble.runs = {{"Important: ", true},
                         {"Please check that your Ombra device is set up correctly and that the REC INHIBIT "
                          "indicator is off.\n\n",
                          false}};
    // The preamble and the panel text are separate fields announced under the same key, so an
    // observer is notified once for each.
    change(SendoffKeys::frontPanelDisplay, preamble_, std::move(preamble));

    SendoffStyledText panel;
    bool supported = false;
    // Audio errors win over any text found. Of the outcomes, only a text other than the marker,
    // with no errors, lets startExport proceed.
    if (!text || !errors.empty())
        panel.runs = {{errors.empty() ? "Unsupported audio output configuration" : errors, true}};
    else {
        bool const unsupported = *text == currentSettingsUnsupported;
        panel.runs = {{*text, unsupported}};
        supported = !unsupported;
    }
    change(SendoffKeys::frontPanelDisplay, frontPanel_, std::move(panel));
    change(SendoffKeys::exportConfigurationSupported, exportConfigurationSupported_, supported);

    if (preset.representsCurrentSettings)
        showCustomSettingsWarning();
    // Only a real preset leaves a value for doExport to pass on. With the current settings it
    // stays empty, even if the panel shows a matching preset's text.
    item.frontPanel = !preset.representsCurrentSettings && text ? text : std::nullopt;
}

void SendoffController::showCustomSettingsWarning()
{
    if (customSettingsWarningIssued_)
        return;
    // Choosing a preset before the window is up would raise the alert too early, so the request is
    // only remembered; windowDidBecomeKey then repeats the call. The issued flag limits the
    // warning to one in each presentation.
    if (!windowVisible_) {
        customSettingsWarningDeferred_ = true;
        return;
    }
    customSettingsWarningIssued_ = true;
    customSettingsWarningDeferred_ = false;
    LumoAlertUtilities::alertWithTitle("Warning",
                                       "The use of custom settings is not guaranteed to work with Ombra devices. It "
                                       "is recommended to use the sequence setting which matches your deck "
                                       "configuration.");
}

void SendoffController::windowDidBecomeKey()
{
    // This must be set before the deferred warning is shown, or showCustomSettingsWarning would
    // merely defer it again.
    windowVisible_ = true;
    if (customSettingsWarningDeferred_)
        showCustomSettingsWarning();
}

// --- the clip name ----------------------------------------------------------------

std::string SendoffController::validateExportFilename(std::string const& name)
{
    std::string valid = LumoExtensions::sanitizeForOmbra(name);
    // Leading dots go before the comparison with the reserved names, so "..C0000.MXF", if
    // sanitizing leaves it as it is, becomes "C0001.MXF". The result may be empty, which callers
    // have to handle.
    while (!valid.empty() && valid.front() == '.')
        valid.erase(0, 1);
    if (valid == "C0000")
        valid = "C0001";
    else if (valid == "C0000.MXF")
        valid = "C0001.MXF";
    return valid;
}

std::string SendoffController::exportFilename() const
{
    // A custom name is returned even when empty, which validExportFilename then reports. Otherwise
    // a local target shows the item's name and a disc shows a pattern that stands for a number not
    // yet known.
    if (canDefineExportFilename_ && useCustomExportFilename_)
        return customFilename_;
    if (!selectedTarget_ || !selectedItem_)
        return {};
    return targets_[*selectedTarget_].isLocal() ? items_[*selectedItem_].name : "Cnnnn.MXF";
}

void SendoffController::setExportFilename(std::string const& name)
{
    change(SendoffKeys::exportFilename, customFilename_, validateExportFilename(name));
}

bool SendoffController::validExportFilename() const
{
    // Only an empty custom name that is in use is invalid; an empty one left over while custom
    // names are off does no harm.
    return !(canDefineExportFilename_ && useCustomExportFilename_ && customFilename_.empty());
}

void SendoffController::setUseCustomExportFilename(bool use)
{
    // A request to turn custom names on has no effect while the selected target does not support
    // them.
    change(SendoffKeys::useCustomExportFilename, useCustomExportFilename_, use && canDefineExportFilename_);
}

void SendoffController::setExportAnamophic(bool anamorphic)
{
    change(SendoffKeys::exportAnamophic, exportAnamorphic_, anamorphic);
}

std::string SendoffController::exportSequenceNamesDisplay() const
{
    if (items_.empty())
        return {};
    // Items named A and B give: Exporting "A, B" to:
    std::string names;
    for (SendoffItem const& item : items_)
        names += (names.empty() ? "" : ", ") + item.name;
    return "Exporting \"" + names + "\" to:";
}

std::string SendoffController::exportLocation() const
{
    return LumoDefaults::abbreviatingWithTilde(localExportDirectory());
}

std::string SendoffController::exportIntermediateLocation() const
{
    return LumoDefaults::abbreviatingWithTilde(intermediateDirectory());
}

// Packs the five options into the host's flag bits. setExportOptions is its inverse, so a new
// option has to be added to both.
unsigned SendoffController::hostExportFlags() const
{
    return (exportVideo_ ? kHostExportVideo : 0) | (exportAudio_ ? kHostExportAudio : 0) |
           (selfContained_ ? kHostExportSelfContained : 0) | (recompressAllFrames_ ? kHostExportRecompress : 0) |
           (selectionOnly_ ? kHostExportSelectionOnly : 0);
}

void SendoffController::setExportOptions(unsigned flags)
{
    exportVideo_ = (flags & kHostExportVideo) != 0;
    exportAudio_ = (flags & kHostExportAudio) != 0;
    selfContained_ = (flags & kHostExportSelfContained) != 0;
    recompressAllFrames_ = (flags & kHostExportRecompress) != 0;
    selectionOnly_ = (flags & kHostExportSelectionOnly) != 0;
}

// --- actions ----------------------------------------------------------------------

void SendoffController::closeExportWindow()
{
    if (environment_.stopWindow)
        environment_.stopWindow();
    windowVisible_ = false;
}

void SendoffController::startExport()
{
    // Both refusals come before the window closes, so the user can pick another setting or
    // destination and try again.
    if (!exportConfigurationSupported_) {
        LumoAlertUtilities::alertWithTitle("Unsupported Configuration",
                                           "The current export settings are not supported. Please select a different "
                                           "setting. ");
        return;
    }
    if (!exportTargetWritable_) {
        LumoAlertUtilities::alertWithTitle("Read-only Destination", "The selected destination is read-only");
        return;
    }
    // The window is closed before the export, which runs inside this call and returns only when
    // the movie has been handed over or refused.
    closeExportWindow();
    if (!selectedTarget_ || !selectedItem_)
        return;
    try {
        doExport(items_[*selectedItem_], targets_[*selectedTarget_]);
    } catch (std::exception const& failure) {
        LumoAlertUtilities::alertWithTitle(exportFailed, failure.what());
    }
}

std::string SendoffController::hostErrorString(int code)
{
    // The position in the table is the host's code. The null entries at 0 and 4 keep the later
    // codes in place and, like codes outside 0 to 24, lead to the numbered message below.
    static constexpr std::array<char const*, 25> texts = {
        nullptr,
        "Final Cut Pro: Unknown error",
        "Final Cut Pro: Error initializing the plugin manager",
        "Final Cut Pro: Error registering the plugin bundle",
        nullptr,
        "Final Cut Pro: Error loading the plugin class",
        "Final Cut Pro: Error writing to file",
        "Final Cut Pro: Invalid argument",
        "Final Cut Pro: Empty array",
        "Final Cut Pro: Invalid plugin",
        "Final Cut Pro: Duplicate API",
        "Final Cut Pro: Duplicate plugin",
        "Final Cut Pro: Duplicate search path",
        "Final Cut Pro: Duplicate protocol",
        "Final Cut Pro: API currently disabled",
        "Final Cut Pro: API not found",
        "Final Cut Pro: Plugin not found",
        "Final Cut Pro: Protocol not found",
        "Final Cut Pro: Directory not found",
        "Final Cut Pro: Bundle not found",
        "Final Cut Pro: Empty plugin protocols list",
        "Final Cut Pro: No plugins loaded",
        "Final Cut Pro: Unsupported plugin type",
        "Final Cut Pro: User cancelled",
        "Final Cut Pro: Out of memory",
    };
    if (code >= 0 && code < static_cast<int>(texts.size()) && texts[static_cast<std::size_t>(code)] != nullptr)
        return texts[static_cast<std::size_t>(code)];
    return "Final Cut Pro reported an error: " + std::to_string(code);
}

void SendoffController::doExport(SendoffItem& item, SendoffTarget const& target)
{
    // The folder is tested again because a disc may have been removed since it was selected.
    if (target.path.empty() || !LumoExtensions::isDirectory(target.path)) {
        LumoAlertUtilities::alertWithTitle(exportFailed, "No export location has been specified");
        return;
    }
    unsigned const flags = hostExportFlags();
    Foundation::XMLDocument const& xml = *item.xml;

    // The host renders with the preset only where the item's own settings
    // are not already the preset's.
    std::optional<std::string> presetName;
    if (item.preset && !presets()[*item.preset].representsCurrentSettings) {
        SendoffPreset const& preset = presets()[*item.preset];
        if (!sendoffContains(installedPresets_, preset.presetName)) {
            LumoAlertUtilities::alertWithTitle(exportFailed, "The preset '" + preset.presetName +
                                                                 "' is not installed on this system");
            return;
        }
        std::optional<std::string> const rate = SendoffSequenceUtils::editRate(xml);
        // A sequence without an edit rate can still match, but one without a codec cannot. If
        // anything differs, the preset's name is passed and the host renders with it; otherwise
        // presetName stays empty.
        bool const matches = SendoffSequenceUtils::getSequenceCodec(xml) == preset.codec &&
                             (!rate || rate == preset.editRate) &&
                             SendoffSequenceUtils::audioOutputDepth(xml) == preset.audioOutputDepth &&
                             SendoffSequenceUtils::audioOutputFrequency(xml) == preset.audioOutputFrequency;
        if (!matches)
            presetName = preset.presetName;
    }

    std::string const folder = intermediateDirectory();
    LumoExtensions::createDirectories(folder);
    char stamp[64];
    // Six decimals keep exports within the same second apart: 700000000.25 becomes
    // "700000000.250000.mov".
    std::snprintf(stamp, sizeof stamp, "%f", environment_.now());
    std::string const movie = folder + "/" + stamp + ".mov";

    // The server starts while the host renders.
    if (environment_.connect)
        environment_.connect();

    bool const custom = canDefineExportFilename_ && useCustomExportFilename_;
    // An empty custom name falls back to the item's name. That name goes through the same
    // validation, which may still leave nothing.
    std::string name = custom ? customFilename_ : std::string();
    if (name.empty())
        name = validateExportFilename(item.name);
    if (name.empty()) {
        LumoAlertUtilities::alertWithTitle(exportFailed, "No export filename has been specified");
        return;
    }

    int const status =
        item.element->exportQuickTimeMovie(LumoExtensions::fileURLString(movie, false), presetName, flags);
    if (status != 0) {
        // A failed or cancelled render may leave a partial movie. The error_code overload keeps a
        // failed removal from throwing, and a cancelled export ends without an alert.
        std::error_code ignored;
        std::filesystem::remove(movie, ignored);
        if (status != kHostExportUserCancelled)
            LumoAlertUtilities::alertWithTitle(exportFailed, hostErrorString(status));
        return;
    }
    // A movie nobody took would stay in the cache folder for ever: the
    // server removes what it takes, this what it refused.
    bool taken = false;
    try {
        // Without an exportMovie callback the movie counts as not taken and is removed below.
        taken = environment_.exportMovie &&
                environment_.exportMovie(movie, target.path, name, item.frontPanel, custom, exportAnamorphic_);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(movie, ignored);
        // Passed on after the clean-up so that startExport can show the message.
        throw;
    }
    if (!taken) {
        std::error_code ignored;
        std::filesystem::remove(movie, ignored);
    }
}

void SendoffController::showHelp()
{
    std::optional<std::string> const entry =
        environment_.applicationFolders.empty()
            ? LumoApplicationLocator::locateApplicationWithName("Skiffa.app", "com.vorn.quel.skiffa")
            : LumoApplicationLocator::locateApplicationWithName("Skiffa.app", "com.vorn.quel.skiffa",
                                                                environment_.applicationFolders);
    // The converter's user guide lies in share/doc/skiffa beside its desktop
    // entry's share/applications.
    std::string const guide =
        entry ? PathStrings::deletingLastPathComponent(PathStrings::deletingLastPathComponent(*entry)) +
                    "/doc/skiffa/" + Foundation::InstallLayout::UserGuideFile
              : std::string();
    // The tests run from left to right, so the viewer is started only for a guide that exists. A
    // missing entry, a missing file and a failed viewer all give the same alert.
    if (guide.empty() || !LumoExtensions::fileExists(guide) || !environment_.openDocument(guide))
        LumoAlertUtilities::alertWithTitle("Could not open Help", "The Skiffa User Guide could not be located. "
                                                                  "Please check that Skiffa is installed.");
}

void SendoffController::chooseExportLocation()
{
    AppKit::PanelRequest request;
    request.kind = AppKit::PanelRequest::Kind::Folder;
    request.message = "Choose";
    request.directory = localExportDirectory();
    request.shouldShowFilename = SendoffGlimmerFilter::shouldShowFilename;
    std::optional<std::vector<std::string>> const chosen = AppKit::PanelPresenter::shared()->runModal(request);
    if (!chosen || chosen->empty())
        return;
    std::string const path = chosen->front();
    std::optional<std::size_t> index;
    if (environment_.isGlimmer(path)) {
        for (std::size_t i = 0; i < targets_.size() && !index; ++i)
            if (!targets_[i].isLocal() && PathStrings::equalIgnoringASCIICase(targets_[i].path, path))
                index = i;
        // A disc that was not yet listed, such as one mounted since the window opened, is
        // appended, which leaves the indices of the other targets unchanged.
        if (!index) {
            SendoffTarget target;
            target.setPathAndName(path);
            targets_.push_back(std::move(target));
            index = targets_.size() - 1;
        }
    } else {
        // An ordinary folder does not add a target; it takes the place of the existing local one.
        for (std::size_t i = 0; i < targets_.size() && !index; ++i)
            if (targets_[i].isLocal())
                index = i;
        if (index)
            targets_[*index].setPathAndName(path);
    }
    // The choice is saved under the local key even if it is a disc; buildTargetsList sorts that
    // out in the next run.
    defaults_->setObject(Foundation::Value(path), localExportDirectoryKey);
    // The menu is rebuilt before the selection because setSelectedExportTarget may add a read-only
    // suffix to a title, which a later rebuild would erase.
    rebuildTargetsMenu();
    if (index)
        setSelectedExportTarget(*index);
    // exportLocation() is computed from the defaults and has no field that change() could set, so
    // its key is announced separately.
    bindingChangedForKey(SendoffKeys::exportLocation);
}

void SendoffController::chooseExportIntermediateLocation()
{
    AppKit::PanelRequest request;
    request.kind = AppKit::PanelRequest::Kind::Folder;
    request.message = "Choose";
    request.directory = intermediateDirectory();
    std::optional<std::vector<std::string>> const chosen = AppKit::PanelPresenter::shared()->runModal(request);
    if (!chosen || chosen->empty())
        return;
    // doExport reads this folder afresh, so the new choice already holds for the next export.
    // Cancelling the panel leaves the saved folder as it was.
    defaults_->setObject(Foundation::Value(chosen->front()), exportDirectoryKey);
    bindingChangedForKey(SendoffKeys::exportIntermediateLocation);
}
