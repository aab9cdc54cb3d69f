#include "ConverterApplication/tools/commands/LumoMetadataCommand.h"

#include "ConverterApplication/core/media/clips/LumoOmbraClipList.h"
#include "ConverterApplication/core/media/clips/MXFFileMetadata.h"
#include "Foundation/Exception.h"
#include "Foundation/PathStrings.h"
#include "Foundation/PropertyList.h"

#include <strings.h>

#include <string>

namespace LumoMetadataCommand {

namespace {

bool hasExtension(std::string const& path, char const* extension)
{
    return ::strcasecmp(PathStrings::pathExtension(path).c_str(), extension) == 0;
}

// The clip list's own document: "E0001E01.SMI" has "E0001M01.XML" beside it.
std::string clipListDocument(std::string const& path)
{
    std::string stem = PathStrings::deletingPathExtension(path);
    if (stem.size() >= 3 && ::strcasecmp(stem.c_str() + stem.size() - 3, "E01") == 0)
        stem.resize(stem.size() - 3);
    return stem + "M01.XML";
}

} // namespace

int run(std::span<char*> args, std::FILE* out, std::FILE* err)
{
    if (args.size() != 1)
        return 2;
    std::string const path = args[0];
    try {
        // The package and its document's tree go once what is shown is
        // made from them, before it is written out as text.
        std::optional<Foundation::Dictionary> const shown = [&]() -> std::optional<Foundation::Dictionary> {
            LumoMetadataPackage package;
            if (hasExtension(path, "XML")) {
                std::optional<LumoMetadataPackage> read = MXFFileMetadata::fetchMetadataForXMLPath(path);
                if (!read)
                    return std::nullopt;
                package = std::move(*read);
            } else if (hasExtension(path, "SMI")) {
                package = LumoClipListMetadata::fetchMetadataForClipPath(path, clipListDocument(path));
                LumoOmbraClipListReader const list = LumoOmbraClipListReader::readerWithPath(path);
                if (list.references())
                    package.clipListReferences = LumoOmbraClipListReader::referencesForm(*list.references());
            } else {
                package = MXFFileMetadata::fetchMetadataForPath(path);
            }
            // Placed, not copied from an initializer list: the document's
            // text is among the properties.
            Foundation::Dictionary made;
            made.emplace("Properties", LumoCatalogueArchives::packageForm(package));
            made.emplace("DisplayProperties", MXFFileMetadata::displayPropertiesUsingMetadata(package));
            return made;
        }();
        if (!shown) {
            std::fprintf(err, "skiffa-core: %s: no document\n", path.c_str());
            return 1;
        }
        std::optional<Foundation::Data> const text =
            Foundation::PropertyList::toData(*shown, Foundation::PropertyList::Format::XML);
        if (!text) {
            std::fprintf(err, "skiffa-core: %s: the metadata holds text that is not UTF-8\n", path.c_str());
            return 1;
        }
        std::fwrite(text->data(), 1, text->size(), out);
        return 0;
    } catch (Foundation::Exception const& failure) {
        std::fprintf(err, "skiffa-core: %s: %s\n", path.c_str(), failure.reason().c_str());
    } catch (std::exception const& failure) {
        std::fprintf(err, "skiffa-core: %s: %s\n", path.c_str(), failure.what());
    }
    return 1;
}

} // namespace LumoMetadataCommand
