// The card clip's metadata reader over a document's bytes: the UMID, the
// scan, the drop-frame flag and the start timecode, or its refusal.
#include "WexoFile/NRTReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::vector<unsigned char> document(data, data + size);
    nsWexoFile::NRTReader reader;
    try {
        reader.Parse(document);
    } catch (nsWexoException::WexoException const& failure) {
        if (failure.code() != -403) {
            std::fprintf(stderr, "fuzz finding: %s\n", failure.what());
            std::abort();
        }
    }
    return 0;
}
