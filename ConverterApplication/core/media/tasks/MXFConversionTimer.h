// How many times faster than real time a conversion runs, from ticks of the
// frame being converted: the material's seconds converted over the seconds
// taken, averaged over windows of more than 2 seconds and scaled by the
// frames between ticks. Seconds are whole seconds of a steady clock in 64
// bits, so a step of the wall clock never makes a factor negative or huge.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class MXFConversionTimer {
public:
    using Clock = std::function<std::int64_t()>;

    explicit MXFConversionTimer(float editRate);
    // With the seconds of another clock (tests).
    MXFConversionTimer(float editRate, Clock seconds);

    // The current speed factor: 0 at the first tick and until an average
    // has been taken in a later second than the first tick's.
    float frameTick(std::int64_t frame);

    std::int32_t framesPerTick() const { return framesPerTick_; }
    std::uint64_t count() const { return count_; }

private:
    float const editRate_;
    Clock const seconds_;
    std::vector<float> factors_;
    std::optional<std::int64_t> start_;
    std::int64_t lastAvgTime_ = 0;
    std::uint64_t count_ = 0;
    float average_ = 0;
    std::int32_t framesPerTick_ = 1;
    std::int64_t lastFrame_ = 0;
};
