/*
 * Keeps clip markers as property dictionaries and turns a list of essence marks into markers or
 * subclips. Marker accessors read and write the dictionary's properties, and the getter and setter
 * tables expose the same methods by name to keyed access. Timecode texts come from the marker's
 * clip and are kept after the first answer. The mark functions walk the displayable marks in order
 * with one pending start, which the next mark closes at the frame before it and the end of the
 * material closes if no mark follows.
 */
#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"

#include "ConverterLibrary/MovieFormats.h"
#include "Foundation/Exception.h"

#include <algorithm>
#include <map>

using namespace LumoSubclipKeys;
using Foundation::Value;

namespace {

// Answers null both for an absent property and for one holding an object instead of a plain value,
// so callers need a single test.
Value const* valueOf(LumoProperty const* property)
{
    return property != nullptr ? std::get_if<Value>(property) : nullptr;
}

} // namespace

// --- the marker ------------------------------------------------------------------

std::shared_ptr<LumoDictionary> LumoEssenceMark::mutableCopy() const
{
    // The copy gets the properties but not the kept display texts, so it asks its clip for them
    // afresh.
    return std::make_shared<LumoEssenceMark>(properties_);
}

bool LumoEssenceMark::isKindOfMyClass(LumoDictionary const& other) const
{
    return dynamic_cast<LumoEssenceMark const*>(&other) != nullptr;
}

LumoObject LumoEssenceMark::clip() const
{
    LumoProperty const* const held = objectForKey(kMarkClipKey);
    LumoObject const* const object = held != nullptr ? std::get_if<LumoObject>(held) : nullptr;
    return object != nullptr ? *object : nullptr;
}

void LumoEssenceMark::setClip(LumoObject clip)
{
    // A null clip removes the key instead of storing a null object, so that a lookup finds nothing
    // there.
    if (clip)
        setObject(std::move(clip), kMarkClipKey);
    else
        removeObjectForKey(kMarkClipKey);
}

void LumoEssenceMark::setWholeClip(std::optional<Value> const& wholeClip)
{
    if (wholeClip)
        setObject(*wholeClip, kMarkWholeClipKey);
    else
        removeObjectForKey(kMarkWholeClipKey);
}

void LumoEssenceMark::setWholeClipWithBool(bool wholeClip)
{
    setObject(Value(wholeClip), kMarkWholeClipKey);
}

bool LumoEssenceMark::wholeClipAsBool() const
{
    // An absent flag reads as false, the same as after setWholeClip() with no value.
    Value const* const flag = valueOf(objectForKey(kMarkWholeClipKey));
    return flag != nullptr && flag->boolValue();
}

std::string LumoEssenceMark::displayNameUsingShowTitleDefault() const
{
    if (wholeClipAsBool()) {
        LumoObject const of = clip();
        return of ? of->displayNameUsingShowTitleDefault() : std::string();
    }
    Value const* const name = valueOf(objectForKey(kMarkNameKey));
    return name != nullptr && name->is<std::string>() ? name->as<std::string>() : std::string();
}

std::int64_t LumoEssenceMark::duration() const
{
    Value const* const in = valueOf(objectForKey(kMarkFrameInKey));
    Value const* const out = valueOf(objectForKey(kMarkFrameOutKey));
    if (in == nullptr || out == nullptr) {
        Foundation::log("LumoEssenceMark -duration called before frameIn and frameOut set");
        return 0;
    }
    // This comes before the subtraction because an out frame of -1 means no extent: in 40 and out
    // -1 would give -40, where 1 is answered. With in 10 and out 24 the line below gives 24 - 10 +
    // 1 = 15, since both end frames belong to the range.
    if (out->integerValue() <= 0)
        return 1;
    return out->integerValue() - in->integerValue() + 1;
}

std::string LumoEssenceMark::displayIn() const
{
    // The text is kept only once a clip was there to ask. A marker asked before setClip() answers
    // "" and can still get its text later. A missing in frame is taken as frame 0.
    if (!displayIn_) {
        LumoObject const of = clip();
        if (!of)
            return {};
        Value const* const in = valueOf(objectForKey(kMarkFrameInKey));
        displayIn_ = of->displayTimecodeForFrame(in != nullptr ? in->integerValue() : 0);
    }
    return *displayIn_;
}

std::string LumoEssenceMark::displayOut() const
{
    if (!displayOut_) {
        LumoObject const of = clip();
        if (!of)
            return {};
        Value const* const out = valueOf(objectForKey(kMarkFrameOutKey));
        // Without a positive out frame the out text is the in text, so a spot mark shows the same
        // timecode at both ends.
        displayOut_ =
            out != nullptr && out->integerValue() > 0 ? of->displayTimecodeForFrame(out->integerValue()) : displayIn();
    }
    return *displayOut_;
}

std::string LumoEssenceMark::displayDuration() const
{
    if (!displayDuration_) {
        LumoObject const of = clip();
        if (!of)
            return {};
        displayDuration_ = of->displayTimecodeForDuration(duration());
    }
    return *displayDuration_;
}

LumoDictionary::Getter const* LumoEssenceMark::getter(std::string const& key) const
{
    auto const mark = [](LumoDictionary const& d) -> LumoEssenceMark const& {
        return static_cast<LumoEssenceMark const&>(d);
    };
    auto const text = [](std::string s) { return std::optional<LumoProperty>(Value(std::move(s))); };
    // The table is built once and shared by the markers, so its lambdas capture the two helpers by
    // value and take the marker as an argument instead of capturing this. The static cast in
    // mark() relies on a getter being called with a LumoEssenceMark. Keys missing here go to the
    // base class.
    static std::map<std::string, Getter> const methods{
        {"clip",
         [=](LumoDictionary const& d) {
             LumoObject of = mark(d).clip();
             // No clip is answered as no property, not as a property holding a null object.
             return of ? std::optional<LumoProperty>(std::move(of)) : std::nullopt;
         }},
        {"wholeClip",
         [=](LumoDictionary const& d) { return std::optional<LumoProperty>(Value(mark(d).wholeClipAsBool())); }},
        {"duration", [=](LumoDictionary const& d) { return std::optional<LumoProperty>(Value(mark(d).duration())); }},
        {"displayIn", [=](LumoDictionary const& d) { return text(mark(d).displayIn()); }},
        {"displayOut", [=](LumoDictionary const& d) { return text(mark(d).displayOut()); }},
        {"displayDuration", [=](LumoDictionary const& d) { return text(mark(d).displayDuration()); }},
        {"displayNameUsingShowTitleDefault",
         [=](LumoDictionary const& d) { return text(mark(d).displayNameUsingShowTitleDefault()); }},
    };
    auto const found = methods.find(key);
    return found != methods.end() ? &found->second : LumoInOutMarker::getter(key);
}

LumoDictionary::Setter const* LumoEssenceMark::setter(std::string const& selector) const
{
    using Property = std::optional<LumoProperty>;
    auto const mark = [](LumoDictionary& d) -> LumoEssenceMark& { return static_cast<LumoEssenceMark&>(d); };
    static std::map<std::string, Setter> const methods{
        {"setClip:",
         [=](LumoDictionary& d, Property const& v) {
             // A missing value, or one that is not an object, clears the clip. The setter below
             // treats a value that is not plain in the same way.
             LumoObject const* const held = v ? std::get_if<LumoObject>(&*v) : nullptr;
             mark(d).setClip(held != nullptr ? *held : nullptr);
         }},
        {"setWholeClip:",
         [=](LumoDictionary& d, Property const& v) {
             Value const* const plain = v ? std::get_if<Value>(&*v) : nullptr;
             mark(d).setWholeClip(plain != nullptr ? std::optional<Value>(*plain) : std::nullopt);
         }},
    };
    auto const found = methods.find(selector);
    return found != methods.end() ? &found->second : LumoInOutMarker::setter(selector);
}

// --- marks into markers and subclips ------------------------------------------------

namespace LumoEssenceMarkUtilities {

// Starts at 10 and 60 with a spot at 25 and a movie of 100 frames give three markers: 10 to 24, 25
// with out frame -1, and 60 to 99. Marks must come in frame order, because the next mark in the
// list sets the end.
std::optional<std::vector<std::shared_ptr<LumoEssenceMark>>> clipMarkersForEssenceMarks(PaldEssenceMarks const& marks,
                                                                                        std::int64_t movieDuration)
{
    std::optional<PaldEssenceMarks> const shown = filterForDisplayableEssenceMarks(marks);
    if (!shown)
        return std::nullopt;
    std::vector<std::shared_ptr<LumoEssenceMark>> markers;
    std::shared_ptr<LumoEssenceMark> open;
    for (std::shared_ptr<PaldEssenceMark> const& mark : *shown) {
        auto const frame = static_cast<std::int64_t>(mark->frameCount());
        // Closing comes before the status test, so a mark of another status still ends the open
        // range although it makes no marker itself.
        if (open) {
            open->setObject(Value(frame - 1), kMarkFrameOutKey);
            open.reset();
        }
        int const status = mark->status();
        if (status != kStatusStart && status != kStatusSpot)
            continue;
        auto marker = std::make_shared<LumoEssenceMark>(LumoProperties{
            {kMarkNameKey, Value(mark->label().value_or(""))},
            {kMarkCommentKey, Value("")},
            {kMarkFrameInKey, Value(frame)},
            {kMarkFrameOutKey, Value(-1)},
        });
        markers.push_back(marker);
        // The list and open share the same marker, so setting its out frame later also changes the
        // one in the list. A spot is not left open and keeps -1.
        if (status == kStatusStart)
            open = std::move(marker);
    }
    if (open)
        open->setObject(Value(movieDuration - 1), kMarkFrameOutKey);
    return markers;
}

// Unlike in the marker list, a spot opens a range here too. A start at 10 and a spot at 25 in a
// clip of 100 frames give subclips 10 to 24 and 25 to 99.
std::optional<std::vector<std::shared_ptr<LumoSubclip>>> subclipsForEssenceMarks(PaldEssenceMarks const& marks,
                                                                                 QuickTime::QTMovie const& movie,
                                                                                 Foundation::Dictionary const& metadata)
{
    std::optional<PaldEssenceMarks> const shown = filterForDisplayableEssenceMarks(marks);
    if (!shown)
        return std::nullopt;
    std::vector<std::shared_ptr<LumoSubclip>> subclips;
    std::shared_ptr<PaldEssenceMark> open;
    for (std::shared_ptr<PaldEssenceMark> const& mark : *shown) {
        if (open) {
            addSubclip(subclips, *open, mark.get(), movie, metadata);
            open.reset();
        }
        if (mark->status() == kStatusStart || mark->status() == kStatusSpot)
            open = mark;
    }
    // A null end mark makes addSubclip() take the end from the metadata's "Duration".
    if (open)
        addSubclip(subclips, *open, nullptr, movie, metadata);
    return subclips;
}

void addSubclip(std::vector<std::shared_ptr<LumoSubclip>>& subclips, PaldEssenceMark const& startMark,
                PaldEssenceMark const* endMark, QuickTime::QTMovie const& movie, Foundation::Dictionary const& metadata)
{
    int const format = Pald::GetMovieFormatFromEditRate(
        static_cast<int>(Foundation::valueForKey(metadata, "EditRateNumerator").integerValue()),
        static_cast<int>(Foundation::valueForKey(metadata, "EditRateDenominator").integerValue()));
    // Without a known format there is no frame length to convert with, so nothing is appended.
    if (format == Pald::MovieFormatUnknown)
        return;
    std::int64_t const length = Pald::GetSampleDurationFromMovieFormat(format);
    std::int64_t const endFrame = endMark != nullptr ? static_cast<std::int64_t>(endMark->frameCount()) - 1
                                                     : Foundation::valueForKey(metadata, "Duration").integerValue() - 1;
    // Frame numbers times the frame's length give times in the movie's scale: with a length of
    // 100, frame 25 starts at 2500. The scale and flags are borrowed from the current time so that
    // both ends match the movie.
    QuickTime::QTTime const now = movie.currentTime();
    QuickTime::QTTime const start{static_cast<std::int64_t>(startMark.frameCount()) * length, now.timeScale, now.flags};
    QuickTime::QTTime const end{endFrame * length, now.timeScale, now.flags};
    if (std::shared_ptr<LumoSubclip> subclip = LumoTimecodeUtilities::subclipForMovie(&movie, start, end, &metadata))
        subclips.push_back(std::move(subclip));
}

} // namespace LumoEssenceMarkUtilities
