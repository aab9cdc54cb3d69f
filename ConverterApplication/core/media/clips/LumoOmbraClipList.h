// A disc's clip lists (".SMI" in the edit folder): documents that play ranges
// of recorded clips one after another. Each "body/par/ref" element below the
// root is a reference to a clip by UMID with its range, in SMPTE timecode
// texts ("smpte-25=00:00:10:00"). The persisted forms are dictionaries with
// the archive keys and "$class".
#pragma once

#include "Foundation/Value.h"
#include "Foundation/XMLDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class LumoOmbraClipListTimecode {
public:
    // Parses "<rate>=HH:MM:SS:FF". Raises "<not localized - Invalid Clip List
    // reference>" for an unknown rate, a time that is not four integers, or a
    // text that does not split into two at "=".
    explicit LumoOmbraClipListTimecode(std::string const& text);
    LumoOmbraClipListTimecode(int hours, int minutes, int seconds, int frame, int editRateNumerator,
                              int editRateDenominator, bool dropFrame);

    int hours() const { return hours_; }
    int minutes() const { return minutes_; }
    int seconds() const { return seconds_; }
    int frame() const { return frame_; }
    int editRateNumerator() const { return editRateNumerator_; }
    int editRateDenominator() const { return editRateDenominator_; }
    bool dropFrame() const { return dropFrame_; }

    // Frames from 00:00:00:00 at the rate and counting mode; 0 when the
    // timecode cannot be counted.
    std::uint64_t absoluteFrame() const;
    // Moved by the count within one day; nothing when it cannot be counted.
    std::optional<LumoOmbraClipListTimecode> timecodeByAddingFrames(std::int32_t frames) const;
    // One frame back; a timecode at frame 0 of the day, or one that cannot be
    // counted, stays.
    void removeLastTimecode();
    // "HH:MM:SS:FF@NUM/DEN", then " (drop frame)" when counting so.
    std::string description() const;

    Foundation::Dictionary archiveForm() const;
    // Nothing for a value that is not that form.
    static std::optional<LumoOmbraClipListTimecode> fromArchiveForm(Foundation::Value const& form);

    bool operator==(LumoOmbraClipListTimecode const&) const = default;

private:
    int hours_ = 0;
    int minutes_ = 0;
    int seconds_ = 0;
    int frame_ = 0;
    int editRateNumerator_ = 0;
    int editRateDenominator_ = 0;
    bool dropFrame_ = false;
};

class LumoOmbraClipListReference {
public:
    LumoOmbraClipListReference() = default;
    // Reads the ref element's attributes; clipEnd and end, which name the
    // frame after the range, are kept one frame earlier. Raises as the
    // timecode does.
    explicit LumoOmbraClipListReference(Foundation::XMLDocument::Node const& element);

    std::optional<std::string> umid;
    std::optional<LumoOmbraClipListTimecode> clipBegin;
    std::optional<LumoOmbraClipListTimecode> clipEnd;
    std::optional<LumoOmbraClipListTimecode> begin;
    std::optional<LumoOmbraClipListTimecode> end;

    bool isForwardReference() const { return !clipEnd.has_value(); }
    // Frames from clipBegin to clipEnd, both in; 0 without either.
    std::int64_t clipDuration() const;
    std::string description() const;

    Foundation::Dictionary archiveForm() const;
    static std::optional<LumoOmbraClipListReference> fromArchiveForm(Foundation::Value const& form);

    bool operator==(LumoOmbraClipListReference const&) const = default;
};

class LumoOmbraClipListReader {
public:
    // A missing path or file gives no references and raises nothing; a file
    // that cannot be read or parsed raises "<not localized - Invalid Clip
    // List>" with the reason; a bad reference raises as the timecode does.
    static LumoOmbraClipListReader readerWithPath(std::optional<std::string> const& path);
    // The same over a document's bytes.
    static LumoOmbraClipListReader readerWithData(std::string_view bytes);

    // The root element's "umid", lower-cased; a value of 44 digits (without
    // the first ten bytes, as the index stores UMIDs) gets them back.
    std::optional<std::string> const& umid() const { return umid_; }
    // Nothing when the document does not exist.
    std::optional<std::vector<LumoOmbraClipListReference>> const& references() const { return references_; }

    // The references' persisted form (an array of their forms), and back.
    static Foundation::Value referencesForm(std::vector<LumoOmbraClipListReference> const& references);
    static std::optional<std::vector<LumoOmbraClipListReference>> referencesFromForm(Foundation::Value const& form);

private:
    std::optional<std::string> umid_;
    std::optional<std::vector<LumoOmbraClipListReference>> references_;
};
