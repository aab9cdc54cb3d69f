/*
 * Turns a clip's facts into the list of badges for its thumbnail by walking one constant table.
 * Each table row pairs the conditions for a badge (a mask of renderer kinds, a detail flag, the
 * setting that switches it) with a function that builds the badge from the facts or returns
 * nothing. The planner tests the conditions first and then calls the function, so the functions
 * know nothing of settings or detail. Row order becomes drawing order. The settings arrive as
 * plain switches, filled beforehand from the defaults.
 */
#include "ConverterApplication/interface/renderers/LumoBadgePlan.h"

#include "ConverterApplication/core/store/settings/LumoDefaults.h"

namespace {

using Kind = LumoRendererKind;
using Badge = std::optional<LumoBadge>;

// Uses the enumerator's value as a shift: MediaObject gives 1, KlobTake gives 8, so All is 15 and
// ClipFamily 14. A new kind matches no row until its bit is added to these masks or to a row.
constexpr unsigned bit(Kind kind) { return 1u << unsigned(kind); }
constexpr unsigned All = bit(Kind::MediaObject) | bit(Kind::OmbraClip) | bit(Kind::OmbraClipList) | bit(Kind::KlobTake);
// The disc and card clip renderer and its subclasses.
constexpr unsigned ClipFamily = bit(Kind::OmbraClip) | bit(Kind::OmbraClipList) | bit(Kind::KlobTake);

Badge plainBadge(bool when, char const* text, int position)
{
    return when ? Badge(LumoBadge{text, position, std::nullopt}) : std::nullopt;
}

// present() guards the dereference. Text that is present but empty still yields a badge here,
// unlike in clipStatusBadge.
Badge textBadge(LumoCellValue const& value, int position)
{
    return value.present() ? Badge(LumoBadge{*value.text, position, std::nullopt}) : std::nullopt;
}

Badge clipStatusBadge(LumoCellFacts const& f)
{
    if (!f.status.present() || f.status.text->empty())
        return std::nullopt;
    // A clear status colour would leave the text on the bare picture.
    bool const own = f.statusColour.isValid() && f.statusColour.alpha() > 0;
    return LumoBadge{*f.status.text, 5, own ? std::optional<QColor>(f.statusColour) : std::nullopt};
}

Badge audioBadge(LumoCellFacts const& f)
{
    // Both halves are needed: "2" and "24" give "2ch/24bit", and if either is absent or a marker
    // the whole badge is dropped.
    if (!f.audioChannelCount.present() || !f.audioQuantizationBits.present())
        return std::nullopt;
    return LumoBadge{*f.audioChannelCount.text + "ch/" + *f.audioQuantizationBits.text + "bit", 2, std::nullopt};
}

struct BadgeRow {
    // The renderers that draw it.
    unsigned kinds;
    bool fullDetailOnly;
    // Its setting; none for a badge always drawn with the overlays.
    bool LumoOverlaySwitches::*setting;
    Badge (*badge)(LumoCellFacts const&);
};

// In the order the badges are drawn.
BadgeRow const BadgeRows[] = {
    {All, true, &LumoOverlaySwitches::clipStatus, clipStatusBadge},
    {All & ~bit(Kind::KlobTake), true, &LumoOverlaySwitches::proxyStatus,
     [](LumoCellFacts const& f) { return plainBadge(f.proxyConversionStatus == 2, "PROXY", 9); }},
    {bit(Kind::KlobTake), true, &LumoOverlaySwitches::proxyStatus,
     [](LumoCellFacts const& f) { return plainBadge(f.isSpanned && !f.isComplete, "INCOMPLETE", 10); }},
    {bit(Kind::OmbraClip), true, &LumoOverlaySwitches::subclipStatus,
     [](LumoCellFacts const& f) { return plainBadge(f.hasInOutPoints, "IN/OUT", 6); }},
    {bit(Kind::OmbraClipList), true, &LumoOverlaySwitches::subclipStatus,
     [](LumoCellFacts const&) { return plainBadge(true, "LIST", 6); }},
    {All, true, &LumoOverlaySwitches::essenceMarks,
     [](LumoCellFacts const& f) { return plainBadge(f.hasEssenceMarks, "EM", 8); }},
    {All, false, nullptr,
     [](LumoCellFacts const& f) { return plainBadge(!f.isSupportedWithoutOverride, "NO CODEC", 10); }},
    {ClipFamily, true, &LumoOverlaySwitches::videoFormat,
     [](LumoCellFacts const& f) { return textBadge(f.videoFormat, 0); }},
    {ClipFamily, true, &LumoOverlaySwitches::videoBitRate,
     [](LumoCellFacts const& f) { return textBadge(f.videoBitRate, 1); }},
    {ClipFamily, true, &LumoOverlaySwitches::audioDetail, audioBadge},
    {ClipFamily, true, &LumoOverlaySwitches::editRate, [](LumoCellFacts const& f) { return textBadge(f.editRate, 3); }},
    {ClipFamily, true, &LumoOverlaySwitches::timecodeType,
     [](LumoCellFacts const& f) { return textBadge(f.timecodeType, 4); }},
};

} // namespace

LumoOverlaySwitches LumoOverlaySwitches::fromDefaults(LumoDefaults const& defaults)
{
    // The values are matched to the switches by position, in the order the struct declares them.
    // All are bool, so a swapped pair would compile and silently exchange two settings.
    return {defaults.metadataOverlayShowOverlay(),     defaults.metadataOverlayShowClipStatus(),
            defaults.metadataOverlayShowProxyStatus(),  defaults.metadataOverlayShowSubclipStatus(),
            defaults.metadataOverlayShowEssenceMarks(), defaults.metadataOverlayShowVideoFormat(),
            defaults.metadataOverlayShowVideoBitRate(), defaults.metadataOverlayShowAudioDetail(),
            defaults.metadataOverlayShowEditRate(),     defaults.metadataOverlayShowTimecodeType()};
}

std::vector<LumoBadge> LumoBadgePlan::badges(LumoCellFacts const& facts, LumoRendererKind kind, bool fullDetail,
                                             LumoOverlaySwitches const& switches)
{
    std::vector<LumoBadge> planned;
    if (!facts.hasThumbnail() || !switches.overlay)
        return planned;
    for (BadgeRow const& row : BadgeRows) {
        // Without full detail just the NO CODEC row gets past this test.
        if ((row.kinds & bit(kind)) == 0 || (row.fullDetailOnly && !fullDetail))
            continue;
        // The null test must come first, since a null member pointer can't be applied to the
        // switches.
        if (row.setting != nullptr && !(switches.*row.setting))
            continue;
        // Positions are not made unique: an incomplete spanned KlobTake without a codec gets both
        // INCOMPLETE and NO CODEC at position 10, in that order.
        if (Badge badge = row.badge(facts))
            planned.push_back(std::move(*badge));
    }
    return planned;
}
