/*
 * Turns a clip list XML document into an optional UMID and a list of references, each with up to
 * four timecodes, and converts the references to and from plain dictionaries and arrays. Loading
 * by path passes the file's bytes to the parser, which builds one reference per matching element,
 * and each reference parses its own timecode attributes. End times are moved back one frame as
 * they are read, so everything held or archived afterwards names the last included frame, and
 * durations rely on that. Malformed XML or timecode text throws, while archive data that does not
 * fit gives an empty optional.
 */
#include "ConverterApplication/core/media/clips/LumoOmbraClipList.h"

#include "ConverterApplication/core/media/sources/LumoFileReaders.h"
#include "ConverterLibrary/LumoTimecode.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Timecode/TimecodeCalculator.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

// Reports every malformed timecode under one shared title, with the offending text as the argument
// of the message. Being noreturn, it lets the parsing code below carry on without an else branch
// after a failed check.
[[noreturn]] void raiseReference(char const* format, std::string const& argument)
{
    throw Foundation::Exception(lumoLocalized("<not localized - Invalid Clip List reference>"),
                                lumoLocalized(format, argument));
}

struct Rate {
    char const* text;
    int numerator;
    int denominator;
    bool dropFrame;
};
// The text must match exactly, including case. The names carry rounded rates: "smpte-24",
// "smpte-30" and "smpte-60" map to ratios over 1001, so "smpte-30" is about 29.97 frames per
// second. The drop variants share the ratio of their plain counterparts and differ only in the
// flag.
constexpr Rate Rates[] = {
    {"smpte-24", 24000, 1001, false},      {"smpte-25", 25, 1, false},       {"smpte-30", 30000, 1001, false},
    {"smpte-30-drop", 30000, 1001, true}, {"smpte-50", 50, 1, false},       {"smpte-60", 60000, 1001, false},
    {"smpte-60-drop", 60000, 1001, true},
};

// Succeeds only if the whole text is one decimal integer that fits an int: "07" gives 7, while
// "7x", " 7" and "+7" fail. A leading minus is accepted, so callers that need a range must check
// it themselves.
bool parseInteger(std::string_view text, int& value)
{
    if (text.empty())
        return false;
    auto const [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && stop == text.data() + text.size();
}

// A field of the timecode as the calculator takes it: one octet.
bool octet(int value)
{
    return value >= 0 && value <= 255;
}

} // namespace

// --- timecodes ---------------------------------------------------------------

LumoOmbraClipListTimecode::LumoOmbraClipListTimecode(int hours, int minutes, int seconds, int frame,
                                                     int editRateNumerator, int editRateDenominator, bool dropFrame)
    : hours_(hours), minutes_(minutes), seconds_(seconds), frame_(frame), editRateNumerator_(editRateNumerator),
      editRateDenominator_(editRateDenominator), dropFrame_(dropFrame)
{
}

// Parses text such as "smpte-25=01:02:03:04" into rate 25/1 and the fields 1, 2, 3 and 4. Exactly
// one equals sign is required, and any mismatch throws. The fields are checked as integers here,
// not against a range.
LumoOmbraClipListTimecode::LumoOmbraClipListTimecode(std::string const& text)
{
    std::size_t const equals = text.find('=');
    if (equals == std::string::npos || text.find('=', equals + 1) != std::string::npos)
        raiseReference("<not localized - Could not split the timecode '%@'>", text);
    std::string const rateText = text.substr(0, equals);
    std::string const time = text.substr(equals + 1);
    Rate const* const rate = std::find_if(std::begin(Rates), std::end(Rates),
                                          [&](Rate const& r) { return rateText == r.text; });
    if (rate == std::end(Rates))
        raiseReference("<not localized - Did not recognise the edit rate string '%@'>", rateText);
    int fields[4] = {};
    std::size_t start = 0;
    for (int field = 0; field < 4; ++field) {
        std::size_t const colon = time.find(':', start);
        bool const last = field == 3;
        // A colon must follow each of the first three fields and must not follow the fourth, so
        // both "1:2:3" and "1:2:3:4:5" are rejected. This test comes first because colon - start
        // is a usable length only once the colon is known to exist.
        if ((colon == std::string::npos) != last ||
            !parseInteger(std::string_view(time).substr(start, last ? std::string::npos : colon - start),
                          fields[field]))
            raiseReference("<not localized - Did not recognise the timecode string '%@'>", time);
        // After the last field colon is npos and this wraps to 0, which does not matter because
        // the loop ends there.
        start = colon + 1;
    }
    *this = LumoOmbraClipListTimecode(fields[0], fields[1], fields[2], fields[3], rate->numerator,
                                      rate->denominator, rate->dropFrame);
}

std::uint64_t LumoOmbraClipListTimecode::absoluteFrame() const
{
    return LumoTimecodeUtilities::absoluteFramesFrom(hours_, minutes_, seconds_, frame_, editRateNumerator_,
                                                     editRateDenominator_, dropFrame_);
}

// Moves by a signed number of frames, wrapping around midnight in either direction. The result is
// empty if the rate is not positive, a field does not fit in one octet, the rounded rate is too
// large or the calculator throws.
std::optional<LumoOmbraClipListTimecode> LumoOmbraClipListTimecode::timecodeByAddingFrames(std::int32_t frames) const
{
    if (editRateDenominator_ <= 0 || editRateNumerator_ <= 0 || !octet(hours_) || !octet(minutes_) ||
        !octet(seconds_) || !octet(frame_))
        return std::nullopt;
    // The calculator takes a whole frame base, so adding a half and truncating rounds to the
    // nearest one: 30000/1001 is about 29.97, becomes 30.47 and is cast to 30. The returned
    // timecode still carries the exact ratio.
    double const base = double(editRateNumerator_) / double(editRateDenominator_) + 0.5;
    // From 256 upwards the value no longer fits the unsigned char it is cast to below.
    if (base >= 256.0)
        return std::nullopt;
    try {
        std::unique_ptr<TimecodeCalculator> const calculator =
            createTimecodeCalculator(static_cast<unsigned char>(base), dropFrame_, static_cast<unsigned char>(1));
        unsigned int const ticks = calculator->absoluteTicksFrom(
            static_cast<unsigned char>(hours_), static_cast<unsigned char>(minutes_),
            static_cast<unsigned char>(seconds_), static_cast<unsigned char>(frame_), 0);
        // Widened to a signed 64-bit type first, so that a negative offset can take the sum below
        // zero instead of wrapping as unsigned.
        long long const moved = static_cast<long long>(ticks) + frames;
        unsigned int const day = calculator->ticksPerDay();
        // The remainder of a negative number is negative in C++, hence the extra day. With a day
        // of 2160000 ticks, moved = -1 gives -1, then 2159999, which the second remainder leaves
        // alone; a non-negative value has the added day removed again.
        long long const folded = ((moved % day) + day) % day;
        unsigned char h = 0, m = 0, s = 0, f = 0;
        calculator->timecodeFrom(calculator->normalizeTicks(static_cast<int>(folded)), h, m, s, f, nullptr);
        return LumoOmbraClipListTimecode(h, m, s, f, editRateNumerator_, editRateDenominator_, dropFrame_);
    } catch (std::exception const&) {
        return std::nullopt;
    }
}

// Steps back one frame in place, for example from 00:00:10:00 to 00:00:09:24 at 25 frames per
// second. If the step cannot be computed, the timecode stays as it was.
void LumoOmbraClipListTimecode::removeLastTimecode()
{
    // Zero stays zero, since stepping back from it would wrap to the last frame of the day.
    if (hours_ == 0 && minutes_ == 0 && seconds_ == 0 && frame_ == 0)
        return;
    if (std::optional<LumoOmbraClipListTimecode> const earlier = timecodeByAddingFrames(-1))
        *this = *earlier;
}

std::string LumoOmbraClipListTimecode::description() const
{
    // Large enough for any values: six ints of at most 11 characters, five separators and the
    // terminator need 72 bytes.
    char text[96];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d@%02d/%02d", hours_, minutes_, seconds_, frame_,
                  editRateNumerator_, editRateDenominator_);
    return std::string(text) + (dropFrame_ ? " (drop frame)" : "");
}

// The class marker and the key names must stay in step with fromArchiveForm, which refuses a
// dictionary that lacks any of them.
Dictionary LumoOmbraClipListTimecode::archiveForm() const
{
    return {{"$class", "LumoOmbraClipListTimecode"}, {"hours", hours_}, {"minutes", minutes_},
            {"seconds", seconds_}, {"frame", frame_}, {"editRateNumerator", editRateNumerator_},
            {"editRateDenominator", editRateDenominator_}, {"dropFrame", dropFrame_}};
}

std::optional<LumoOmbraClipListTimecode> LumoOmbraClipListTimecode::fromArchiveForm(Value const& form)
{
    if (!form.is<Dictionary>())
        return std::nullopt;
    Dictionary const& d = form.as<Dictionary>();
    if (Foundation::valueForKey(d, "$class") != Value("LumoOmbraClipListTimecode"))
        return std::nullopt;
    int fields[6] = {};
    char const* const keys[6] = {"hours", "minutes", "seconds", "frame", "editRateNumerator", "editRateDenominator"};
    for (int i = 0; i < 6; ++i) {
        Value const& v = Foundation::valueForKey(d, keys[i]);
        // The type is checked before the value is read, and the range before it is narrowed to
        // int, so an oversized number is refused rather than truncated.
        if (!v.is<std::int64_t>() || v.as<std::int64_t>() < INT32_MIN || v.as<std::int64_t>() > INT32_MAX)
            return std::nullopt;
        fields[i] = static_cast<int>(v.as<std::int64_t>());
    }
    Value const& drop = Foundation::valueForKey(d, "dropFrame");
    if (!drop.is<bool>())
        return std::nullopt;
    return LumoOmbraClipListTimecode(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5],
                                     drop.as<bool>());
}

// --- references --------------------------------------------------------------

LumoOmbraClipListReference::LumoOmbraClipListReference(Foundation::XMLDocument::Node const& element)
{
    constexpr std::string_view UmidUrn = "urn:smpte:umid:";
    // Only a src with this exact prefix supplies a UMID, stored without the prefix; any other src
    // leaves it unset.
    if (std::optional<std::string> const src = element.attribute("src"); src && src->starts_with(UmidUrn))
        umid = src->substr(UmidUrn.size());
    // A missing attribute gives an empty optional, but one that is present and malformed throws
    // out of the constructor, which ends the reading of the whole list.
    auto const timecode = [&](char const* name) -> std::optional<LumoOmbraClipListTimecode> {
        std::optional<std::string> const text = element.attribute(name);
        if (!text.has_value())
            return std::nullopt;
        return LumoOmbraClipListTimecode(*text);
    };
    clipBegin = timecode("clipBegin");
    clipEnd = timecode("clipEnd");
    begin = timecode("begin");
    end = timecode("end");
    // The attribute names the frame after the last one, so it is turned into the last included
    // frame. clipDuration adds that frame back.
    if (clipEnd)
        clipEnd->removeLastTimecode();
    if (end)
        end->removeLastTimecode();
}

// Counts both end frames. At 25 frames per second, a clipBegin of 00:00:00:00 and a clipEnd
// attribute of 00:00:10:00, held as 00:00:09:24, give 249 - 0 + 1 = 250. A missing bound gives 0,
// and an end before the beginning gives zero or a negative number.
std::int64_t LumoOmbraClipListReference::clipDuration() const
{
    if (!clipBegin || !clipEnd)
        return 0;
    return static_cast<std::int64_t>(clipEnd->absoluteFrame()) - static_cast<std::int64_t>(clipBegin->absoluteFrame()) +
           1;
}

std::string LumoOmbraClipListReference::description() const
{
    auto const text = [](std::optional<LumoOmbraClipListTimecode> const& timecode) {
        return timecode ? timecode->description() : std::string("(null)");
    };
    return umid.value_or("(null)") + ": clipBegin=" + text(clipBegin) + ", clipEnd=" + text(clipEnd) +
           ", begin=" + text(begin) + ", end=" + text(end);
}

Dictionary LumoOmbraClipListReference::archiveForm() const
{
    Dictionary form{{"$class", "LumoOmbraClipListReference"}};
    // Absent members are left out of the dictionary instead of being written as empty values.
    if (umid)
        form["umid"] = *umid;
    std::pair<char const*, std::optional<LumoOmbraClipListTimecode> const*> const timecodes[] = {
        {"clipBegin", &clipBegin}, {"clipEnd", &clipEnd}, {"begin", &begin}, {"end", &end}};
    for (auto const& [key, timecode] : timecodes)
        if (timecode->has_value())
            form[key] = (*timecode)->archiveForm();
    return form;
}

// Only a wrong type or class marker rejects the whole reference. A UMID that is not a string, or a
// timecode that cannot be restored, just leaves that member empty.
std::optional<LumoOmbraClipListReference> LumoOmbraClipListReference::fromArchiveForm(Value const& form)
{
    if (!form.is<Dictionary>())
        return std::nullopt;
    Dictionary const& d = form.as<Dictionary>();
    if (Foundation::valueForKey(d, "$class") != Value("LumoOmbraClipListReference"))
        return std::nullopt;
    LumoOmbraClipListReference reference;
    if (Value const& umid = Foundation::valueForKey(d, "umid"); umid.is<std::string>())
        reference.umid = umid.as<std::string>();
    std::pair<char const*, std::optional<LumoOmbraClipListTimecode>*> const timecodes[] = {
        {"clipBegin", &reference.clipBegin}, {"clipEnd", &reference.clipEnd}, {"begin", &reference.begin},
        {"end", &reference.end}};
    for (auto const& [key, timecode] : timecodes)
        *timecode = LumoOmbraClipListTimecode::fromArchiveForm(Foundation::valueForKey(d, key));
    return reference;
}

// --- the reader --------------------------------------------------------------

LumoOmbraClipListReader LumoOmbraClipListReader::readerWithPath(std::optional<std::string> const& path)
{
    // No path, or a path that does not exist, gives a default reader without an error. F_OK tests
    // existence only, so a file that exists but cannot be read reaches the exception below.
    if (!path.has_value() || ::access(path->c_str(), F_OK) != 0)
        return {};
    std::optional<Foundation::Data> const bytes = LumoFileReading::readWholeFile(*path);
    if (!bytes.has_value())
        throw Foundation::Exception(lumoLocalized("<not localized - Invalid Clip List>"),
                                    "The file " + *path + " could not be read.");
    // The view borrows from bytes, which stays alive until the call has finished.
    return readerWithData(std::string_view(reinterpret_cast<char const*>(bytes->data()), bytes->size()));
}

LumoOmbraClipListReader LumoOmbraClipListReader::readerWithData(std::string_view bytes)
{
    std::string error;
    std::unique_ptr<Foundation::XMLDocument> const document = Foundation::XMLDocument::parse(bytes, &error);
    if (document == nullptr)
        throw Foundation::Exception(lumoLocalized("<not localized - Invalid Clip List>"), error);
    LumoOmbraClipListReader reader;
    Foundation::XMLDocument::Node const root = document->rootElement();
    if (std::optional<std::string> umid = root.attribute("umid")) {
        // The lambda takes unsigned char because tolower is undefined for negative values other
        // than EOF, which a plain char may hold.
        std::transform(umid->begin(), umid->end(), umid->begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // A 44-character value lacks the 20-character prefix, and adding it makes 64; any other
        // length is kept as it is. The prefix is in lower case to match the text lowered just
        // above.
        reader.umid_ = umid->size() == 44 ? "060a2b34010101050101" + *umid : *umid;
    }
    // Creates the list before any element is found, so a parsed document without references has an
    // empty list rather than an absent one.
    reader.references_.emplace();
    for (Foundation::XMLDocument::Node const& node : root.nodesForXPath("body/par/ref"))
        if (node.kind() == Foundation::XMLDocument::Node::Kind::Element)
            reader.references_->emplace_back(node);
    return reader;
}

Value LumoOmbraClipListReader::referencesForm(std::vector<LumoOmbraClipListReference> const& references)
{
    Foundation::Array form;
    for (LumoOmbraClipListReference const& reference : references)
        form.emplace_back(reference.archiveForm());
    return form;
}

// Only a form that is not an array gives an empty optional. Items that cannot be restored are
// skipped, so the result may be shorter than the array, and an empty array gives an empty list.
std::optional<std::vector<LumoOmbraClipListReference>> LumoOmbraClipListReader::referencesFromForm(Value const& form)
{
    if (!form.is<Foundation::Array>())
        return std::nullopt;
    std::vector<LumoOmbraClipListReference> references;
    for (Value const& item : form.as<Foundation::Array>())
        if (std::optional<LumoOmbraClipListReference> reference = LumoOmbraClipListReference::fromArchiveForm(item))
            references.push_back(std::move(*reference));
    return references;
}
