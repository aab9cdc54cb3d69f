// Essence marks as the browser shows and uses them: the displayable marks of
// a clip, its markers (a start mark opens a range that the next mark
// closes, a spot mark stands alone), the subclips between marks, and a
// mark's catalogue row {"FRAMECOUNT", "STATUS", "LABEL"}.
#pragma once

#include "ConverterApplication/core/store/catalogue/LumoEssenceMarkRows.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "ObjectAPI/PaldEssenceMark.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A clip marker made from a mark: "name", "comment", "frameIn",
// "frameOut" (-1 for a mark without extent), "clip", "wholeClip". Its
// display texts are asked of its clip once and kept.
class LumoEssenceMark : public LumoInOutMarker {
public:
    using LumoInOutMarker::LumoInOutMarker;

    char const* className() const override { return "LumoEssenceMark"; }
    std::shared_ptr<LumoDictionary> mutableCopy() const override;

    LumoObject clip() const;
    void setClip(LumoObject clip);
    void setWholeClip(std::optional<Foundation::Value> const& wholeClip);
    void setWholeClipWithBool(bool wholeClip);
    bool wholeClipAsBool() const;
    // The clip's name for a whole-clip marker, else "name" ("" without).
    std::string displayNameUsingShowTitleDefault() const;
    // Frames: 0 (logged) without both frames, 1 for an out frame that is
    // not positive, else out - in + 1. (A marker's own length counts a
    // mark without extent as 0.)
    std::int64_t duration() const;
    // The clip's timecode texts ("" without a clip).
    std::string displayIn() const;
    std::string displayOut() const;
    std::string displayDuration() const;

protected:
    Getter const* getter(std::string const& key) const override;
    Setter const* setter(std::string const& selector) const override;
    bool isKindOfMyClass(LumoDictionary const& other) const override;

private:
    mutable std::optional<std::string> displayIn_;
    mutable std::optional<std::string> displayOut_;
    mutable std::optional<std::string> displayDuration_;
};

namespace LumoEssenceMarkUtilities {

// Nothing for no marks.
std::optional<std::vector<std::shared_ptr<LumoEssenceMark>>> clipMarkersForEssenceMarks(PaldEssenceMarks const& marks,
                                                                                        std::int64_t movieDuration);
// Subclips of the movie between marks; "metadata" is the clip's user
// metadata (edit rate, "Duration"). Nothing for no marks.
std::optional<std::vector<std::shared_ptr<LumoSubclip>>>
subclipsForEssenceMarks(PaldEssenceMarks const& marks, QuickTime::QTMovie const& movie,
                        Foundation::Dictionary const& metadata);
// Appends the subclip from the start mark to before the end mark (to the
// end of the clip without one), when the movie format is known.
void addSubclip(std::vector<std::shared_ptr<LumoSubclip>>& subclips, PaldEssenceMark const& startMark,
                PaldEssenceMark const* endMark, QuickTime::QTMovie const& movie,
                Foundation::Dictionary const& metadata);

} // namespace LumoEssenceMarkUtilities
