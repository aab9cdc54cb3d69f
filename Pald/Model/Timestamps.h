// The current time as header metadata stores it.
#pragma once

#include "KLV/MXFTypes.h"

// The current time in UTC (from the injectable clock), to the second; the
// 4 ms field is 0.
MXFTimestamp currentTimestamp();
