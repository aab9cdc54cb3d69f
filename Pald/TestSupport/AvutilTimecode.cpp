/*
 * Has libavutil parse the label at the given rate and returns the resulting start frame, turning a
 * negative return code into an exception that names both.
 */
#include "AvutilTimecode.h"

extern "C" {
#include <libavutil/timecode.h>
}

#include <stdexcept>

int avutilTimecodeFrame(int numerator, int denominator, std::string const& label)
{
    AVTimecode timecode{};
    if (av_timecode_init_from_string(&timecode, AVRational{numerator, denominator}, label.c_str(), nullptr) < 0)
        throw std::runtime_error("libavutil refuses the timecode " + label + " at " + std::to_string(numerator) + "/" +
                                 std::to_string(denominator));
    return timecode.start;
}
