// The header-metadata parser and the model parser alone, over the KLV of one
// header-metadata region (primer pack, then sets), with the toolkit's default
// factory.
#include "FuzzSupport.h"

#include "FrontEnd/PaldMetadataCoder.h"
#include "KLV/KLVReader.h"
#include "Model/MetadataModelParser.h"
#include "Stream/MXFMetadataStream.h"

#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::istringstream input(std::string(reinterpret_cast<char const*>(data), size));
    auto const findings = std::make_shared<fuzz::Findings>(size);
    PaldMetadataFactory factory;
    factory.setErrorHandler(findings);
    fuzz::Sinks sinks;
    MXFMetadataModelParser models(sinks, factory);
    models.setErrorHandler(findings.get());
    MXFMetadataParser sets(models);
    sets.setErrorHandler(*findings);
    GenericKLVReader reader(sets);
    reader.setErrorHandler(*findings);
    fuzz::tolerating([&] { reader.parse(input); });
    return 0;
}
