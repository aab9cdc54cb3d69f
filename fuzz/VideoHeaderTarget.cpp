// The header metadata of a clip's video file, read up to its end by the
// clip reader's parser, and every walk of its getters.
#include "FuzzSupport.h"

#include "ZentSDK/Reader/MetadataPreprocessor/MXFHeaderMetadataParser.h"

#include <functional>
#include <memory>
#include <sstream>
#include <string>

using namespace ZENTCORE::NS_ClipReader;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto input = std::make_shared<std::istringstream>(std::string(reinterpret_cast<char const*>(data), size));
    std::shared_ptr<MXFHeaderMetadataParser> header;
    fuzz::tolerating([&] { header = MXFHeaderMetadataParser::create(input); });
    if (header == nullptr)
        return 0;
    // Each getter walks on its own; one that misses its set fails alone.
    std::function<void()> const getters[] = {
        [&] { fuzz::touch(header->getInstanceUID().data(), 16); },
        [&] { (void)header->getPrefaceLastModifiedDate(); },
        [&] { (void)header->getIdentification()->companyName().size(); },
        [&] { (void)header->getMaterialPackageCreationDate(); },
        [&] { (void)header->getMaterialPackageModifiedDate(); },
        [&] { (void)header->getMaterialTimecodeComponentDropFrame(); },
        [&] { (void)header->getMaterialTimecodeComponentStartTimecode(); },
        [&] { fuzz::touch(header->getMaterialPackageID().data(), 32); },
        [&] { fuzz::touch(header->getSourcePackageID().data(), 32); },
        [&] { (void)header->getSourcePackageCreationDate(); },
        [&] { (void)header->getSourcePackageModifiedDate(); },
        [&] { (void)header->getSourceTimecodeComponentDropFrame(); },
        [&] { (void)header->getSourceTimecodeComponentStartTimecode(); },
        [&] { (void)header->getPictureDescriptor()->frameLayout(); },
    };
    for (auto const& get : getters)
        fuzz::tolerating(get);
    return 0;
}
