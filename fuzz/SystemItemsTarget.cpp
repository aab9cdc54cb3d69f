// The system-item parsers (SDTI-CP and disc proxy, chosen by key as the
// reader chooses them) behind the generic-container splitter, over the KLV
// of a body region.
#include "FuzzSupport.h"

#include "FrontEnd/PaldSystemParser.h"
#include "KLV/KLVReader.h"
#include "Stream/MXFGCSplitter.h"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::istringstream input(std::string(reinterpret_cast<char const*>(data), size));
    fuzz::Findings findings(size);
    fuzz::Sinks sinks;
    PaldSystemParser system;
    system.setErrorHandler(findings);
    system.setSDTICPSystemHandler(sinks);
    system.setGDProxySystemHandler(sinks);
    MXFGCSplitter splitter;
    splitter.setStructureHandler(sinks);
    splitter.setSystemHandler(system);
    splitter.setEssenceHandler(sinks);
    splitter.setErrorHandler(findings);
    GenericKLVReader reader(splitter);
    reader.setErrorHandler(findings);
    fuzz::tolerating([&] { reader.parse(input); });
    return 0;
}
