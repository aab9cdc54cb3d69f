// The index-table segment parser over the KLV of an index region.
#include "FuzzSupport.h"

#include "KLV/KLVReader.h"
#include "Stream/MXFIndexTable.h"

#include <sstream>
#include <string>

// Chains a KLV reader over the input into the index segment parser, which is built on the sinks;
// both report errors to one findings object that is given the input's size.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::istringstream input(std::string(reinterpret_cast<char const*>(data), size));
    fuzz::Findings findings(size);
    fuzz::Sinks sinks;
    MXFIndexParser segments(sinks);
    segments.setErrorHandler(findings);
    GenericKLVReader reader(segments);
    reader.setErrorHandler(findings);
    fuzz::tolerating([&] { reader.parse(input); });
    return 0;
}
