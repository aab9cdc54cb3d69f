// Timecode tracks from a clip's LTC change table: the frames at which the
// recorded timecode stops counting normally, each with the time address
// read there and how the timecode runs from that frame on ("increment",
// "still", "decrease", "increase", "end", "over"). The builder expands the
// table into timecode samples (one a run of normally counting frames, one a
// frame where the timecode stands still or counts back), answers the
// timecode of any frame, and adds a timecode track with those samples to a
// movie. Clips without a table get a track of one sample from their start
// timecode.
//
// LTC of 50 and 60 frame-per-second material counts at half the rate with a
// field flag ("half step"); it is read at its own rate and written at the
// clip's.
#pragma once

#include "ConverterLibrary/LumoTimecode.h"

#include "Foundation/Value.h"
#include "ObjectAPI/PaldLtcChange.h"
#include "QuickTime/Kit.h"
#include "Timecode/TimecodeCalculator.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One sample of the timecode track: the timecode of its first frame at the
// movie's rate, the clip frame it starts at, the length in movie units.
struct LumoTimecodeTrackSample {
    std::shared_ptr<LumoSMPTE12MTimecode> timecode;
    std::int64_t frame = 0;
    bool dropFrame = false;
    std::int64_t duration = 0;
    // Of a pending run only.
    bool still = false;
    bool decrease = false;
};

class LumoTimecodeTrackBuilder {
public:
    // The table: dictionaries "frameCount" (number), "value" (hexadecimal
    // text of the time address, first byte first), "status" (text).
    LumoTimecodeTrackBuilder(Foundation::Array const& ltcChangeTable, int editRateNumerator, int editRateDenominator);
    // The same table in its compact form: what the builder keeps.
    LumoTimecodeTrackBuilder(PaldLtcChanges ltcChanges, int editRateNumerator, int editRateDenominator);
    // The table read where it is held, as the builder needs its entries
    // (the source must outlive the builder): a table of a million entries
    // is not copied to be read once.
    LumoTimecodeTrackBuilder(PaldLtcChangeSource ltcChanges, int editRateNumerator, int editRateDenominator);

    void setTimeScale(std::int32_t value) { timeScale_ = value; }
    void setSampleDuration(std::int32_t value) { sampleDuration_ = value; }
    void setMovieFormat(std::int32_t value) { movieFormat_ = value; }
    void setReelName(std::optional<std::string> name) { reelName_ = std::move(name); }
    // The clip's frames: runs of the table end there at the latest, so a
    // change at a frame count no clip reaches makes no samples for the
    // frames past it. Negative (the default): no bound.
    void setClipFrames(std::int64_t frames) { clipFrames_ = frames; }

    // The calculator at the clip's rate, making both on first use; null
    // when they cannot be made (tried again on the next call).
    TimecodeCalculator const* timecodeCalculator();
    bool dropFrame() const { return dropFrame_; }
    bool halfStep() const { return halfStep_; }

    // The timecode at the clip's rate of an LTC value; null when it cannot
    // be read (a digit above 9, a time out of range, no calculator).
    std::shared_ptr<LumoSMPTE12MTimecode> convertInToOut(SMPTE12MTimecode const& value);

    // Computed once. Raises -50 "Timecode samples must be set in timecode
    // track builder" without a table, "Sample duration must be set in
    // timecode track builder" without a sample duration.
    std::vector<LumoTimecodeTrackSample> const& ltcChangeTableToTimecodes();

    // Ticks of the clip-rate calculator at the frame: 0 for no samples, -1
    // after the last sample. Raises -50 for a missing time scale, sample
    // duration or calculator.
    std::int64_t timecodeTicksForFrame(std::int32_t frame);
    // Of the frame's low 32 bits; null after the last sample.
    std::shared_ptr<LumoSMPTE12MTimecode> timecodeForFrame(std::int64_t frame);

    // The 38-byte timecode description of the definition, with the reel name
    // (when given) as its source reference.
    static std::shared_ptr<LumoHandle> timecodeSampleDescriptionHandle(QuickTime::Media media,
                                                                       QuickTime::TimeCodeDef const* definition,
                                                                       std::optional<std::string> const& reelName);
    std::shared_ptr<LumoHandle> timecodeSampleDescriptionHandle(QuickTime::Media media);

    // Adds the track; nothing when there are no samples. A failing movie
    // call raises its status with the step's name; the track stays as far
    // as it was built.
    void addTimecodeTrackToQuickTimeMovie(QuickTime::Movie movie);
    void addTimecodeTrackToMovie(QuickTime::QTMovie const& movie);

    static std::vector<LumoTimecodeTrackSample> samplesForLTCChangeTable(Foundation::Array const& table,
                                                                        std::int32_t sampleDuration,
                                                                        int editRateNumerator, int editRateDenominator);

private:
    std::vector<LumoTimecodeTrackSample> ltcChangeTableToTimecodesImpl();
    LumoTimecodeTrackSample stillFillSample(LumoTimecodeTrackSample const& pending, std::int64_t index) const;
    LumoTimecodeTrackSample decreaseFillSample(LumoTimecodeTrackSample const& pending, std::int64_t index) const;
    bool dropFrameFlagOf(SMPTE12MTimecode const& value) const;

    // Each entry of the table in order until `visit` answers false; false
    // when the builder has no table.
    bool forEachChange(PaldLtcChangeVisitor const& visit) const;

    std::optional<PaldLtcChanges> ltcChangeTable_;
    PaldLtcChangeSource ltcChangeSource_;
    std::optional<std::vector<LumoTimecodeTrackSample>> ltcChangeTableTimecodes_;
    std::optional<std::string> reelName_;
    std::int32_t timeScale_ = 0;
    std::int32_t sampleDuration_ = 0;
    std::int32_t movieFormat_ = 0;
    std::int64_t clipFrames_ = -1;
    std::int32_t editRateNumerator_ = 0;
    std::int32_t editRateDenominator_ = 0;
    bool dropFrame_ = false;
    bool halfStep_ = false;
    std::uint8_t rate_ = 0;
    std::unique_ptr<TimecodeCalculator> timecodeCalculatorIn_;
    std::unique_ptr<TimecodeCalculator> timecodeCalculatorOut_;
};

// The LTC value of a table entry: its hexadecimal text as bytes, padded to 8.
SMPTE12MTimecode ltcValueOfText(std::string const& text);

// Adds a track from the table at the edit rate; nothing for an empty table
// or a rate that is no movie format. Failures raise to the caller.
void AddTimecodeTrackToMovieUsingLtcChanges(QuickTime::Movie movie, Foundation::Array const& ltcChangeTable,
                                            int editRateNumerator, int editRateDenominator, std::int64_t clipFrames);
void AddTimecodeTrackToMovieUsingLtcChanges(QuickTime::Movie movie, PaldLtcChanges ltcChanges, int editRateNumerator,
                                            int editRateDenominator, std::int64_t clipFrames);
// A track of one sample: the start label (a frame count on the timecode
// counter) lasting the duration in frames. Nothing for a duration of 0 or
// less or a rate that is no movie format; "TimecodeCalculator failed" when
// the start cannot be counted.
void AddTimecodeTrackToMovieAssumingContinuousTimecode(QuickTime::Movie movie, std::int64_t startTimecode,
                                                       bool dropFrame, std::int64_t duration, int editRateNumerator,
                                                       int editRateDenominator);

namespace LumoTimecodeHelpers {
void addTimecodeTrackUsingLtcChanges(QuickTime::QTMovie const& movie, Foundation::Array const& ltcChangeTable,
                                     int editRateNumerator, int editRateDenominator, std::int64_t clipFrames);
void addTimecodeTrackUsingLtcChanges(QuickTime::QTMovie const& movie, PaldLtcChanges ltcChanges,
                                     int editRateNumerator, int editRateDenominator, std::int64_t clipFrames);
} // namespace LumoTimecodeHelpers
