// The media profile reader (MEDIAPRO.XML) over any bytes, through its
// manager: a document it reads must be written so that it reads back the
// same (ZentSDK/TestSupport/DocumentFuzz.h). A refusal is the library's own
// exception; anything else that escapes is a finding.
#include "ZentSDK/TestSupport/MediaProfileFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return fuzzMediaProfile(data, size);
}
