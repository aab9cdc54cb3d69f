// The current time, behind a replaceable source so that time stamps written
// into files can be fixed in tests.
#pragma once

#include <chrono>
#include <memory>

namespace Foundation {

using TimePoint = std::chrono::system_clock::time_point;

class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual TimePoint now() = 0;
};

// The current time from the current source (the system clock unless replaced).
TimePoint now();

// Replaces the process-wide source; null restores the system clock.
void setClockSource(std::shared_ptr<ClockSource> source);

// Always answers the same instant.
class FixedClockSource : public ClockSource {
public:
    explicit FixedClockSource(TimePoint instant) : instant_(instant) {}
    TimePoint now() override { return instant_; }

private:
    TimePoint instant_;
};

// Installs a source for the life of the scope, then restores the system clock.
class ScopedClockSource {
public:
    explicit ScopedClockSource(std::shared_ptr<ClockSource> source);
    ~ScopedClockSource();
    ScopedClockSource(ScopedClockSource const&) = delete;
    ScopedClockSource& operator=(ScopedClockSource const&) = delete;
};

} // namespace Foundation
