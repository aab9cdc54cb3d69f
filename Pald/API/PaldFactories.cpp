/*
 * Builds the concrete factory and readers and returns them through their interface types; a reader
 * takes over the pointer it is given, so the stream lives as long as it does.
 */
#include "API/PaldFactories.h"

#include "API/PaldRandomReader.h"
#include "FrontEnd/PaldMetadataCoder.h"

std::shared_ptr<MXFMetadataFactory> createPaldDefaultMetadataFactory()
{
    return std::make_shared<PaldMetadataFactory>();
}

std::shared_ptr<PaldReader> createPaldReader(std::shared_ptr<std::istream> stream)
{
    return std::make_shared<PaldReaderImpl>(std::move(stream));
}

std::shared_ptr<PaldRandomReader> createPaldRandomReader(std::shared_ptr<std::istream> stream)
{
    return std::make_shared<PaldRandomReaderImpl>(std::move(stream));
}
