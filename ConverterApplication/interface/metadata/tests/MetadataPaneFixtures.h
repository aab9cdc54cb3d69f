// Rows of the subclip list for the metadata pane tests, and the clip they
// belong to.
#pragma once

#include "ConverterApplication/interface/metadata/LumoCheckCommands.h"
#include "ConverterLibrary/LumoSubclip.h"

#include <memory>
#include <string>
#include <vector>

namespace MetadataPaneFixtures {

struct MetadataPaneClip : LumoMediaObjectProtocol {
    std::optional<std::string> umidString() const override { return std::nullopt; }
    bool isProxy() const override { return false; }
    std::optional<std::string> displayStartTimecode() const override { return std::nullopt; }
    std::optional<std::string> displayEndTimecode() const override { return std::nullopt; }
    std::optional<std::string> displayDuration() const override { return std::nullopt; }
    std::shared_ptr<QuickTime::QTMovie> proxyMovie() const override { return nullptr; }
    std::optional<Foundation::Dictionary> metadata() const override { return std::nullopt; }
    bool canEditSubclips() const override { return true; }
    std::string displayNameForSubclip(LumoSubclip const&) const override { return {}; }
    std::shared_ptr<LumoSubclipOwner> clipProperties() const override { return nullptr; }
    std::string displayTimecodeForFrame(std::int64_t) const override { return {}; }
    std::string displayTimecodeForDuration(std::int64_t) const override { return {}; }
    std::string displayNameUsingShowTitleDefault() const override { return "clip"; }
};

// Row kinds of the subclip list: W whole clip, S subclip, w/s inhibited,
// P placeholder (a subclip without a check box of its own).
inline std::shared_ptr<LumoSubclip> metadataPaneRow(char kind, LumoObject const& clip)
{
    auto row = std::make_shared<LumoSubclip>();
    row->setClip(clip);
    row->setWholeClipWithBool(kind == 'W' || kind == 'w');
    row->setInhibitEnablingWithBool(kind == 'w' || kind == 's' || kind == 'P');
    row->setPlaceholderWithBool(kind == 'P');
    row->setEnabledWithBool(false);
    return row;
}

// The rows of `kinds`, each group of rows up to a whole clip's next one
// belonging to one clip of its own.
struct MetadataPaneRows {
    std::vector<LumoObject> clips;
    LumoSubclipRows controller;
    explicit MetadataPaneRows(std::string const& kinds)
    {
        // So that a list can be without a selection.
        controller.setAvoidsEmptySelection(false);
        std::vector<std::shared_ptr<LumoSubclip>> rows;
        for (char const kind : kinds) {
            if (clips.empty() || kind == 'W' || kind == 'w')
                clips.push_back(std::make_shared<MetadataPaneClip>());
            rows.push_back(metadataPaneRow(kind, clips.back()));
        }
        controller.setContent(rows);
    }
    std::string checked() const
    {
        std::string marks;
        for (auto const& row : controller.arrangedObjects())
            marks += row->enabledAsBool() ? 'x' : '.';
        return marks;
    }
};

} // namespace MetadataPaneFixtures
