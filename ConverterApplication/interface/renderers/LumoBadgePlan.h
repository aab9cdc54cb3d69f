// Which badges a renderer lays over a clip's thumbnail, in the order it
// draws them (a later badge at the same position covers an earlier one):
// from the clip's facts, the kind of renderer, the detail and the overlay
// settings.
#pragma once

#include "ConverterApplication/interface/renderers/LumoCellFacts.h"

#include <QColor>

#include <optional>
#include <string>
#include <vector>

class LumoDefaults;

// The renderer classes, as the badge table tells them apart.
enum class LumoRendererKind { MediaObject, OmbraClip, OmbraClipList, KlobTake };

// The overlay settings; each badge's own is off whenever the master switch
// is.
struct LumoOverlaySwitches {
    bool overlay = true;
    bool clipStatus = true;
    bool proxyStatus = true;
    bool subclipStatus = true;
    bool essenceMarks = true;
    bool videoFormat = true;
    bool videoBitRate = true;
    bool audioDetail = true;
    bool editRate = true;
    bool timecodeType = true;

    static LumoOverlaySwitches fromDefaults(LumoDefaults const& defaults);
};

struct LumoBadge {
    std::string text;
    // One of the eleven places of LumoCellGeometry::metadataOverlayRect.
    int position = 0;
    // Nothing: black at alpha 0.6.
    std::optional<QColor> background;

    friend bool operator==(LumoBadge const&, LumoBadge const&) = default;
};

class LumoBadgePlan {
public:
    // Nothing without a thumbnail or with the overlays switched off.
    static std::vector<LumoBadge> badges(LumoCellFacts const& facts, LumoRendererKind kind, bool fullDetail,
                                         LumoOverlaySwitches const& switches);
};
