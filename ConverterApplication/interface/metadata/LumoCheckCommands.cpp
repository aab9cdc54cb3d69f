/*
 * Checks, unchecks and counts the rows of a subclip list, and supplies the sort order for a list
 * of essence marks. The check commands are presets of one loop, which writes each row's enabled
 * state and then announces the arranged rows once. A separate observer object repeats changes of a
 * controller's arranged objects under a second key, so that whatever is bound to that key is read
 * again.
 */
#include "ConverterApplication/interface/metadata/LumoCheckCommands.h"

#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/player/LumoMovieControllerExtensions.h"
#include "ConverterLibrary/LumoSubclip.h"

#include <algorithm>

namespace LumoCheckCommands {

// Rows for which the condition is false get the opposite of checked. With checked false and
// wholeClipAsBool, a whole clip stays at false and a subclip flips to true. Without a condition,
// the rows share one wish.
void setEachChecked(LumoSubclipRows& rows, bool checked, Condition condition)
{
    for (std::shared_ptr<LumoSubclip> const& row : rows.arrangedObjects()) {
        if (!row)
            continue;
        bool const inhibited = row->inhibitEnablingAsBool();
        bool wish = checked && !inhibited;
        if (condition && !((*row).*condition)())
            wish = !wish;
        // Inhibition is applied again because the flip above can turn an inhibited row's false
        // into true.
        row->setEnabledWithBool(wish && !inhibited);
    }
    // The rows changed in place: the tables over them draw their boxes again.
    rows.bindingChangedForKey(AppKit::ArrangedObjectsKey);
}

void checkAll(LumoSubclipRows& rows)
{
    setEachChecked(rows, true);
}

void checkNone(LumoSubclipRows& rows)
{
    setEachChecked(rows, false);
}

void checkClips(LumoSubclipRows& rows)
{
    setEachChecked(rows, true, &LumoSubclip::wholeClipAsBool);
}

void checkSubclips(LumoSubclipRows& rows)
{
    setEachChecked(rows, false, &LumoSubclip::wholeClipAsBool);
}

void selectWholeClipForClip(LumoSubclipRows& rows, LumoMediaObjectProtocol const* clip)
{
    LumoMovieControllerExtensions::selectWholeClip(rows, clip);
}

std::size_t importableCount(LumoSubclipRows const& rows)
{
    auto const& arranged = rows.arrangedObjects();
    return static_cast<std::size_t>(std::count_if(arranged.begin(), arranged.end(), [](auto const& row) {
        return row && !row->inhibitEnablingAsBool();
    }));
}

std::size_t nonWholeClipCount(LumoEssenceMarkRows const& rows)
{
    auto const& arranged = rows.arrangedObjects();
    return static_cast<std::size_t>(std::count_if(arranged.begin(), arranged.end(), [](auto const& row) {
        return row && !row->wholeClipAsBool();
    }));
}

std::vector<AppKit::SortDescriptor<std::shared_ptr<LumoEssenceMark>>> essenceMarkListSort()
{
    using Mark = std::shared_ptr<LumoEssenceMark>;
    // A missing mark, or a clip that is not a LumoMediaObject, counts as file ID 0.
    auto const fileID = [](Mark const& mark) -> std::uint32_t {
        auto const* clip = mark ? dynamic_cast<LumoMediaObject const*>(mark->clip().get()) : nullptr;
        return clip != nullptr ? clip->transientFileID() : 0;
    };
    auto const order = [](auto a, auto b) { return a < b ? -1 : b < a ? 1 : 0; };
    return {
        {"clip.transientFileID", true, "compare:",
         [=](Mark const& a, Mark const& b) { return order(fileID(a), fileID(b)); }},
        {"wholeClip", false, "compare:",
         [=](Mark const& a, Mark const& b) {
             // False orders before true here; the descending flag turns that round, so whole clips
             // come before the subclips of the same file.
             return order(a && a->wholeClipAsBool(), b && b->wholeClipAsBool());
         }},
        {"frameIn", true, "compare:",
         [=](Mark const& a, Mark const& b) {
             return order(a ? a->frameInAsLongLong() : 0, b ? b->frameInAsLongLong() : 0);
         }},
    };
}

} // namespace LumoCheckCommands

// Keeps a reference to the controller, which must outlive this object.
LumoDisplaySummaryNotice::LumoDisplaySummaryNotice(Foundation::Observable& controller, std::string summaryKey)
    : controller_(controller)
{
    token_ = controller_.addObserver(AppKit::ArrangedObjectsKey,
                                     [this, key = std::move(summaryKey)](Foundation::Observable::Change const& change) {
                                         if (!change.prior)
                                             controller_.didChangeValueForKey(key);
                                     });
}

LumoDisplaySummaryNotice::~LumoDisplaySummaryNotice()
{
    // The observer captures this, so it must not stay registered after destruction.
    controller_.removeObserver(token_);
}
