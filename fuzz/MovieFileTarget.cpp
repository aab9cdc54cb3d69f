// The movie file reader (.mov atoms): a movie that reads is asked what callers
// ask, written, and must read again (MovieReadingFuzz.h).
#include "QuickTime/TestSupport/MovieReadingFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return fuzzOne(data, size);
}
