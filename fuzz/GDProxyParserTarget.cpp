// The disc proxy's picture parser over a picture element (the first octet
// picks the proxy format).
#include "ConverterEssenceFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzz::gdProxyParser(data, size);
    return 0;
}
