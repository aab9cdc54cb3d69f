// What the browser's small controls show and write, without the widgets:
// the status filter's four segments over the filter defaults, the display
// mode's two segments over "FileDisplayMode", and the status pop-up's
// single-key shortcuts. The segments always mirror the user defaults; the
// widgets only ask these classes and show the answer.
#pragma once

#include "Foundation/UserDefaults.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The status filter: segment 0 OK, 1 KEEP, 2 no status, 3 NG.
class LumoStatusFilterState {
public:
    static constexpr int SegmentCount = 4;
    using Segments = std::array<bool, SegmentCount>;

    explicit LumoStatusFilterState(Foundation::UserDefaults& defaults) : defaults_(defaults) {}

    // The default a segment stands for; null for another number.
    static char const* segmentKey(int segment);
    static std::span<char const* const> segmentImageNames();

    // The segments as the defaults have them: all on while show-all is on.
    // Reads only.
    Segments updateState() const;
    // The user turned the segment on or off: leaving show-all by turning one
    // status off keeps the other three, show-all follows the four keys.
    // Answers the new segments.
    Segments setSelected(bool on, int segment);

private:
    void write(char const* key, bool value);

    Foundation::UserDefaults& defaults_;
};

// The display mode: segment 0 the thumbnail grid ("Image"), 1 the table
// ("List").
class LumoDisplayModeState {
public:
    explicit LumoDisplayModeState(Foundation::UserDefaults& defaults) : defaults_(defaults) {}

    static std::span<char const* const> segmentImageNames();

    // 1 for "List"; 0 for "Image", no value or anything else (the value is
    // left as it is).
    int updateState() const;
    // Writes "Image" for 0 and "List" for 1, nothing for another number;
    // answers the segment shown afterwards.
    int setSelectedSegment(int segment);

private:
    Foundation::UserDefaults& defaults_;
};

// The status pop-up's keys, by virtual key code: G "OK", K "KEEP", N "NG",
// Delete and Forward Delete no status.
struct LumoStatusKeys {
    struct Effect {
        // The status to set; none clears it.
        std::optional<std::string> status;
    };
    // The key's effect; nothing for a key the pop-up handles as usual.
    static std::optional<Effect> effectOfKeyCode(std::uint16_t keyCode);
};
