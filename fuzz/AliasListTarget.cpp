// The alias list reader (ALIAS.XML): what reads is written so that it reads
// back the same (VolumeDocumentsFuzz.h).
#include "ZentSDK/TestSupport/VolumeDocumentsFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return fuzzAliasList(data, size);
}
