// The subclip list's commands: checking which rows are imported (all, none,
// the whole clips, the subclips), finding a clip's whole-clip row, and
// stepping the selection from whole clip to whole clip. The counts a pane's
// one-line summary shows follow the rows through change notices on the
// controller. Main thread only.
#pragma once

#include "ConverterApplication/core/media/clips/LumoWholeClipRows.h"
#include "Platform/AppKit/ArrayController.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LumoSubclip;
class LumoEssenceMark;
class LumoMediaObjectProtocol;

using LumoSubclipRows = AppKit::ArrayController<std::shared_ptr<LumoSubclip>>;
using LumoEssenceMarkRows = AppKit::ArrayController<std::shared_ptr<LumoEssenceMark>>;

inline constexpr char kLumoImportableCountKey[] = "importableCount";
inline constexpr char kLumoNonWholeClipCountKey[] = "nonWholeClipCount";

namespace LumoCheckCommands {

using Condition = bool (LumoSubclip::*)() const;

// For every arranged row: the wish is `checked`, but no for an inhibited
// row; a condition the row answers no to inverts the wish; the row's box
// becomes the wish, and never checked while inhibited.
void setEachChecked(LumoSubclipRows& rows, bool checked, Condition condition = nullptr);
void checkAll(LumoSubclipRows& rows);
void checkNone(LumoSubclipRows& rows);
void checkClips(LumoSubclipRows& rows);
void checkSubclips(LumoSubclipRows& rows);

// The first whole-clip row of that clip, or null.
using LumoWholeClipRows::wholeClipForClip;
// Nothing changes for no clip or a clip without a whole-clip row.
void selectWholeClipForClip(LumoSubclipRows& rows, LumoMediaObjectProtocol const* clip);
// Direction -1 or +1 from whole clip to whole clip (LumoWholeClipRows.h).
using LumoWholeClipRows::selectPrevNextWholeClip;

// Rows whose check box may be set.
std::size_t importableCount(LumoSubclipRows const& rows);
// Essence marks other than the whole-clip row.
std::size_t nonWholeClipCount(LumoEssenceMarkRows const& rows);

// The essence-mark list's fixed order: by clip (its transient file id), the
// whole-clip row first, then by in frame.
std::vector<AppKit::SortDescriptor<std::shared_ptr<LumoEssenceMark>>> essenceMarkListSort();

} // namespace LumoCheckCommands

// While it lives, every change of the controller's arranged objects is also
// told to the observers of `summaryKey` on the controller.
class LumoDisplaySummaryNotice {
public:
    LumoDisplaySummaryNotice(Foundation::Observable& controller, std::string summaryKey);
    ~LumoDisplaySummaryNotice();
    LumoDisplaySummaryNotice(LumoDisplaySummaryNotice const&) = delete;
    LumoDisplaySummaryNotice& operator=(LumoDisplaySummaryNotice const&) = delete;

private:
    Foundation::Observable& controller_;
    std::uint64_t token_;
};
