// One edit unit's essence through the picture, sound and timecode
// conversion of the D-10, DV, MPEG HD and proxy converters.
#include "ConverterEssenceFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::converterEssence(data, size);
    return 0;
}
