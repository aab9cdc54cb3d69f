// The disc documents' shared reading pattern, over the test document: what reads
// is written, read back and written again the same (XMLReadingFuzz.h).
#include "ZentSDK/TestSupport/XMLReadingFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return fuzzOne(data, size);
}
