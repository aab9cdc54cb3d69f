/*
 * Turns a clip's metadata into the converter for its essence format, or into words that say why it
 * is refused. Both create methods end in one template, which reads the format number and hands the
 * importers or the metadata on to the chosen class. The refusal check builds a converter from the
 * metadata alone and asks it for its own verdict, so a format without a case here is refused too.
 * A file is opened and checked by the toolkit first, and its metadata is judged only after that.
 */
#include "ConverterLibrary/LumoConverterFactory.h"

#include "ConverterLibrary/FullResolutionConverters.h"
#include "ConverterLibrary/GDProxyConverters.h"

#include "Foundation/Exception.h"
#include "ObjectAPI/PaldObjCAPI.h"

namespace {

// The converter class of the format in the metadata, made from `source`.
template <class Source>
std::shared_ptr<LumoConverter> converterFor(std::optional<Foundation::Dictionary> const& metadata, Source source)
{
    if (!metadata)
        return nullptr;
    // A missing entry is tested before the number is read, because 0 is itself a valid format and
    // must not stand for "none".
    Foundation::Value const& format = Foundation::valueForKey(*metadata, "EssenceFormat");
    if (format.isNull())
        return nullptr;
    switch (format.integerValue()) {
    case 0:
        return std::make_shared<RUZU10Converter>(std::move(source));
    case 1:
        return std::make_shared<MXFDVConverter>(std::move(source));
    case 2:
        return std::make_shared<MXFMPEGHDConverter>(std::move(source));
    case 3:
        return std::make_shared<MXFGDDiscreteAudioProxyConverter>(std::move(source));
    default:
        Foundation::log("Unknown essence format: %d", static_cast<int>(format.integerValue()));
        return nullptr;
    }
}

} // namespace

std::shared_ptr<LumoConverter> LumoConverterFactory::createWithImporters(LumoConverter::Importers importers)
{
    // The first importer is read below, so both an empty list and a null first entry end here.
    if (importers.empty() || !importers.front())
        return nullptr;
    std::optional<Foundation::Dictionary> const metadata = importers.front()->userMetadata();
    return converterFor(metadata, std::move(importers));
}

std::shared_ptr<LumoConverter> LumoConverterFactory::createWithMetadata(Foundation::Dictionary metadata)
{
    // The argument is moved into the template's parameter before its body reads the format, so the
    // format comes from this copy.
    std::optional<Foundation::Dictionary> const copy = metadata;
    return converterFor(copy, std::move(metadata));
}

std::optional<std::string> LumoConverterFactory::refusalOfFile(std::string const& path)
{
    std::shared_ptr<PaldMXF> opened;
    if (std::optional<std::string> refusal = PaldObjCAPI::supportRefusalOfFile(path, &opened))
        return refusal;
    return refusalOfMetadata(opened->userMetadata());
}

std::optional<std::string> LumoConverterFactory::refusalOfMetadata(
    std::optional<Foundation::Dictionary> const& metadata)
{
    // Building the converter and asking it may both raise; either failure becomes the refusal
    // text.
    try {
        if (!metadata)
            return "The media file contains no metadata";
        std::shared_ptr<LumoConverter> const converter = createWithMetadata(*metadata);
        if (!converter)
            return "Unknown essence format";
        return converter->formatRefusal();
    } catch (Foundation::Exception const& failure) {
        return failure.reason();
    } catch (std::exception const& failure) {
        return failure.what();
    }
}
