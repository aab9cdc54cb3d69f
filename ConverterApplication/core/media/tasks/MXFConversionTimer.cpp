/*
 * Turns the frame numbers of a running conversion into a speed factor. Ticks collect factors, and
 * each window's average replaces the last and empties the collection. The count and the start time
 * are never reset, so each factor covers the conversion since its first tick.
 */
#include "ConverterApplication/core/media/tasks/MXFConversionTimer.h"

#include <chrono>
#include <numeric>

namespace {

std::int64_t steadySeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

MXFConversionTimer::MXFConversionTimer(float editRate) : MXFConversionTimer(editRate, steadySeconds) {}

MXFConversionTimer::MXFConversionTimer(float editRate, Clock seconds) : editRate_(editRate), seconds_(std::move(seconds))
{
}

float MXFConversionTimer::frameTick(std::int64_t frame)
{
    ++count_;
    std::int64_t const now = seconds_();
    if (!start_) {
        start_ = now;
        lastAvgTime_ = now;
        return 0;
    }
    std::int64_t const elapsed = now - *start_;
    framesPerTick_ = std::int32_t(frame - lastFrame_);
    lastFrame_ = frame;
    // At 25 frames a second, 50 ticks in 10 seconds give 0.2; with 10 frames a tick the average
    // becomes 2.
    if (elapsed > 0 && editRate_ > 0)
        factors_.push_back(float((double(count_) / editRate_) / double(elapsed)));
    // A clock that went back takes no average until it passes the last one.
    if (now - lastAvgTime_ > 2 && !factors_.empty()) {
        average_ = float(framesPerTick_ * std::accumulate(factors_.begin(), factors_.end(), 0.0) /
                         double(factors_.size()));
        factors_.clear();
        lastAvgTime_ = now;
    }
    return lastAvgTime_ > *start_ ? average_ : 0;
}
