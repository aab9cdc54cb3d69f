// The non-real-time metadata reader (a clip's M01.XML): what reads is written,
// unprefixed and under a prefix, so that it reads back the same
// (NonRealTimeMetaFuzz.h).
#include "ZentSDK/TestSupport/NonRealTimeMetaFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return fuzzNonRealTimeMeta(data, size);
}
