// libavutil's reading of a timecode label, the independent count that the
// timecode calculators and their users are held against.
#pragma once

#include <string>

// The frame number libavutil's timecode parser gives `label` at the rate
// numerator/denominator: "hh:mm:ss:ff" counts every label, "hh:mm:ss;ff"
// counts drop frame (which libavutil allows at multiples of 30000/1001).
// Throws std::runtime_error when libavutil refuses the label or the rate.
int avutilTimecodeFrame(int numerator, int denominator, std::string const& label);
