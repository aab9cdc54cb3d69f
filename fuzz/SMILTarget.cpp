// The SMIL reader (clip, take and edit-list documents): what reads is written,
// read back and written again the same (SMIReadingFuzz.h).
#include "ZentSDK/TestSupport/SMIReadingFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return fuzzSMI(data, size);
}
