// The export presets: how the editing application must render a clip or
// sequence for each codec family and rate the export server writes, what
// the disc device's front panel must show for it, and the entry that stands
// for the item's own settings. They come from the plug-in's resource
// "Presets.plist", an array of dictionaries, read once per process.
#pragma once

#include "Foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Foundation {
class XMLDocument;
}

struct SendoffPreset {
    std::string presetName;
    // The movie layer's code of the preset's pictures: four characters.
    std::string codec;
    std::string codecDisplayName;
    // A text, or a dictionary of texts keyed by the channel count ("2", "4",
    // "8"); null when the preset has none.
    Foundation::Value frontPanelDisplay;
    long audioOutputDepth = 0;
    long audioOutputFrequency = 0;
    std::optional<std::string> editRate;
    bool representsCurrentSettings = false;

    // The preset of a dictionary of the resource; values of the wrong kind
    // count as absent.
    static SendoffPreset fromDictionary(Foundation::Dictionary const& dictionary);
    // The synthetic entry for the item's own settings.
    static SendoffPreset currentSettings();

    // The codec has four characters and a decompressor is registered for it.
    bool codecInstalled() const;
    // The front-panel text for so many channels: a plain text whatever the
    // count, a dictionary's text only for 2, 4 or 8 channels.
    std::optional<std::string> frontPanelTextForCount(long count) const;
};

inline constexpr char kSendoffCurrentSettingsName[] = "Current Settings";

class SendoffPresets {
public:
    // The presets of the file, "Current Settings" appended; null when the
    // file cannot be read or holds no array.
    static std::shared_ptr<std::vector<SendoffPreset> const> load(std::string const& path);
    // The plug-in's presets, loaded from the path the first time and kept
    // for the life of the process (null when they could not be loaded).
    static std::shared_ptr<std::vector<SendoffPreset> const> exportPresets(std::string const& path);

    explicit SendoffPresets(std::shared_ptr<std::vector<SendoffPreset> const> presets) : presets_(std::move(presets)) {}
    std::vector<SendoffPreset> const& all() const;

    SendoffPreset const* presetWithCodec(std::string const& codec) const;
    std::vector<SendoffPreset const*> presetsWithCodec(std::string const& codec) const;
    SendoffPreset const* presetWithName(std::string const& name) const;
    // The first named preset with the document's codec, installed by name,
    // whose sound depth and frequency are the document's.
    SendoffPreset const* presetWithSequenceXML(Foundation::XMLDocument const& document,
                                               std::vector<std::string> const& installedPresets) const;
    // The first preset with the codec, depth and frequency.
    SendoffPreset const* presetWithSettings(std::string const& codec, long depth, long frequency) const;

private:
    std::shared_ptr<std::vector<SendoffPreset> const> presets_;
};
