/*
 * Turns a property list of export presets into SendoffPreset values and finds the one that fits a
 * codec, a name or a sequence's settings. Loading reads each dictionary of the list through
 * type-checked helpers, so a malformed value falls back to a default instead of rejecting the
 * preset. The result is shared, read-only and kept for the process, with an entry for the current
 * settings at its end. Lookups scan it in order, so where several presets match, the earliest in
 * the file wins.
 */
#include "SendoffPresets.h"

#include "ConverterApplication/core/support/LumoCodecLookup.h"
#include "Foundation/PropertyList.h"
#include "Foundation/XMLDocument.h"
#include "QuickTime/Kit.h"
#include "SendoffSequenceUtils.h"

#include <algorithm>
#include <mutex>

namespace {

// A value of any type but string reads as empty.
std::string sendoffPresetString(Foundation::Dictionary const& dictionary, char const* key)
{
    Foundation::Value const& value = Foundation::valueForKey(dictionary, key);
    return value.is<std::string>() ? value.as<std::string>() : std::string();
}

// Fractions are cut off and anything outside 0 to 1e9 becomes 0: 48000.0 gives 48000, 23.9 gives
// 23, -1 gives 0. The range check comes before the cast because converting a double that a long
// can't hold is undefined; NaN fails it too.
long sendoffPresetNumber(Foundation::Dictionary const& dictionary, char const* key)
{
    Foundation::Value const& value = Foundation::valueForKey(dictionary, key);
    if (!value.is<std::int64_t>() && !value.is<double>())
        return 0;
    double const number = value.realValue();
    return number >= 0 && number <= 1e9 ? static_cast<long>(number) : 0;
}

} // namespace

SendoffPreset SendoffPreset::fromDictionary(Foundation::Dictionary const& dictionary)
{
    SendoffPreset preset;
    preset.presetName = sendoffPresetString(dictionary, "PresetName");
    preset.codec = sendoffPresetString(dictionary, "Codec");
    preset.codecDisplayName = sendoffPresetString(dictionary, "CodecDisplayName");
    // Kept undecoded, as either one text or a dictionary of texts by count; frontPanelTextForCount
    // tells them apart.
    Foundation::Value const& display = Foundation::valueForKey(dictionary, "FrontPanelDisplay");
    if (display.is<std::string>() || display.is<Foundation::Dictionary>())
        preset.frontPanelDisplay = display;
    preset.audioOutputDepth = sendoffPresetNumber(dictionary, "AudioOutputDepth");
    preset.audioOutputFrequency = sendoffPresetNumber(dictionary, "AudioOutputFrequency");
    if (Foundation::Value const& rate = Foundation::valueForKey(dictionary, "EditRate"); rate.is<std::string>())
        preset.editRate = rate.as<std::string>();
    // Only a true held as a boolean counts, not a string such as "true".
    Foundation::Value const& current = Foundation::valueForKey(dictionary, "CurrentPreset");
    preset.representsCurrentSettings = current.is<bool>() && current.as<bool>();
    return preset;
}

// The codec stays empty, so codecInstalled is false for this entry.
SendoffPreset SendoffPreset::currentSettings()
{
    SendoffPreset preset;
    preset.presetName = kSendoffCurrentSettingsName;
    preset.representsCurrentSettings = true;
    return preset;
}

// The length is tested first, so only four-character codes are converted and looked up.
bool SendoffPreset::codecInstalled() const
{
    return codec.size() == 4 && LumoCodecLookup::systemContainsCodec(QuickTime::OSTypeFromString(codec));
}

// A single text serves every count. A dictionary is asked only for 2, 4 or 8, under the count as a
// string: 4 looks up "4", while 6 gives nothing even if the dictionary has such a key.
std::optional<std::string> SendoffPreset::frontPanelTextForCount(long count) const
{
    if (frontPanelDisplay.is<std::string>())
        return frontPanelDisplay.as<std::string>();
    if (!frontPanelDisplay.is<Foundation::Dictionary>() || (count != 2 && count != 4 && count != 8))
        return std::nullopt;
    Foundation::Value const& text =
        Foundation::valueForKey(frontPanelDisplay.as<Foundation::Dictionary>(), std::to_string(count));
    return text.is<std::string>() ? std::optional<std::string>(text.as<std::string>()) : std::nullopt;
}

// Null means the path was empty or the file gave no array. An empty array still gives one entry,
// the current settings. Entries that aren't dictionaries are skipped, so an index into the result
// can differ from the position in the file.
std::shared_ptr<std::vector<SendoffPreset> const> SendoffPresets::load(std::string const& path)
{
    std::optional<Foundation::Value> const list =
        path.empty() ? std::nullopt : Foundation::PropertyList::fromFile(path);
    if (!list || !list->is<Foundation::Array>())
        return nullptr;
    auto presets = std::make_shared<std::vector<SendoffPreset>>();
    for (Foundation::Value const& entry : list->as<Foundation::Array>())
        if (entry.is<Foundation::Dictionary>())
            presets->push_back(SendoffPreset::fromDictionary(entry.as<Foundation::Dictionary>()));
    presets->push_back(SendoffPreset::currentSettings());
    return presets;
}

std::shared_ptr<std::vector<SendoffPreset> const> SendoffPresets::exportPresets(std::string const& path)
{
    static std::once_flag once;
    static std::shared_ptr<std::vector<SendoffPreset> const> presets;
    // Only the first call's path counts; later ones get the same list whatever they pass. A null
    // from a failed load is kept as well, and not tried again.
    std::call_once(once, [&path] { presets = load(path); });
    return presets;
}

std::vector<SendoffPreset> const& SendoffPresets::all() const
{
    // Static, so that the returned reference stays valid when there is no list.
    static std::vector<SendoffPreset> const none;
    return presets_ ? *presets_ : none;
}

SendoffPreset const* SendoffPresets::presetWithCodec(std::string const& codec) const
{
    std::vector<SendoffPreset const*> const found = presetsWithCodec(codec);
    return found.empty() ? nullptr : found.front();
}

// The pointers lead into the list itself and must not outlive it.
std::vector<SendoffPreset const*> SendoffPresets::presetsWithCodec(std::string const& codec) const
{
    std::vector<SendoffPreset const*> found;
    for (SendoffPreset const& preset : all())
        if (preset.codec == codec)
            found.push_back(&preset);
    return found;
}

SendoffPreset const* SendoffPresets::presetWithName(std::string const& name) const
{
    for (SendoffPreset const& preset : all())
        if (preset.presetName == name)
            return &preset;
    return nullptr;
}

// Codec, depth and frequency must all be equal, and the host must have a preset of that name
// installed. A preset matching at 16 and 48000 is passed over if its name isn't in
// installedPresets, and the search goes on. Nameless presets never match, even if the installed
// names include an empty one.
SendoffPreset const* SendoffPresets::presetWithSequenceXML(Foundation::XMLDocument const& document,
                                                           std::vector<std::string> const& installedPresets) const
{
    std::optional<std::string> const codec = SendoffSequenceUtils::getSequenceCodec(document);
    if (!codec)
        return nullptr;
    long const depth = SendoffSequenceUtils::audioOutputDepth(document);
    long const frequency = SendoffSequenceUtils::audioOutputFrequency(document);
    for (SendoffPreset const& preset : all())
        if (!preset.presetName.empty() && preset.codec == *codec && preset.audioOutputDepth == depth &&
            preset.audioOutputFrequency == frequency &&
            std::find(installedPresets.begin(), installedPresets.end(), preset.presetName) != installedPresets.end())
            return &preset;
    return nullptr;
}

// Compares the settings alone, so it can return a preset that isn't installed, which
// presetWithSequenceXML would pass over.
SendoffPreset const* SendoffPresets::presetWithSettings(std::string const& codec, long depth, long frequency) const
{
    for (SendoffPreset const& preset : all())
        if (preset.codec == codec && preset.audioOutputDepth == depth && preset.audioOutputFrequency == frequency)
            return &preset;
    return nullptr;
}
