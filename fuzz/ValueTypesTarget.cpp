// The disc documents' value types and enumerations: what one reads from the
// text is written so that it reads back the same (ValueTypesFuzz.h).
#include "ZentSDK/TestSupport/ValueTypesFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return fuzzValueTypes(data, size);
}
