// The index reader (INDEX.XML): what reads is written, unprefixed and under a
// prefix, so that it reads back the same (IndexFileFuzz.h).
#include "ZentSDK/TestSupport/IndexFileFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return fuzzIndexFile(data, size);
}
