// The validating sequential reader over a file's bytes: every handler set,
// essence wanted, findings checked for their positions.
#include "FuzzSupport.h"

#include "FrontEnd/PaldReader.h"

#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto const input = std::make_shared<std::istringstream>(std::string(reinterpret_cast<char const*>(data), size));
    auto const sinks = std::make_shared<fuzz::Sinks>();
    PaldReaderImpl reader(input);
    reader.setStructureHandler(sinks);
    reader.setMetadataHandler(sinks);
    reader.setIndexHandler(sinks);
    reader.setGCStructureHandler(sinks);
    reader.setSDTICPSystemHandler(sinks);
    reader.setGDProxySystemHandler(sinks);
    reader.setGCEssenceHandler(sinks);
    reader.setErrorHandler(std::make_shared<fuzz::Findings>(size));
    fuzz::tolerating([&] { reader.read(); });
    return 0;
}
