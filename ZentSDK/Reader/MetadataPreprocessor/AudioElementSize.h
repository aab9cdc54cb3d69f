// The room one edit unit's sound takes in a synthesized clip file, counted
// from the element's first key octet to the end of the fill item behind it.
#pragma once

#include "KLV/MXFTypes.h"

namespace ZENTCORE::NS_ClipReader {

// One AES3 sound element (one channel, HD and DV clips): key and four-octet
// length, the largest sample count of the rate's cadence (one more than the
// quotient of the rates unless the edit rate's denominator is 1, even when the
// division is exact), and the fill to a multiple of 512. The kag is not
// consulted: the grid is 512 whatever it says.
unsigned int aes3AudioElementSize(MXFRational editRate, MXFRational sampleRate, unsigned int bytesPerSample,
                                  unsigned int kag);

// The D-10 sound element (all eight channels, four octets a sample behind a
// four-octet element header) for the quotient of the rates rounded up, and
// its fill to a multiple of 512. The sample size and the kag are not
// consulted.
unsigned int d10AudioElementSize(MXFRational editRate, MXFRational sampleRate, unsigned int sampleSize,
                                 unsigned int kag);

} // namespace ZENTCORE::NS_ClipReader
