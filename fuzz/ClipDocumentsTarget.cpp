// A medium's documents as the application reads them, over one text: the
// index, media profile, disc metadata (with the source information taken
// from it) and card profile accessors, the metadata file of clips by name,
// the clip list reader (whose references' persisted forms must read back
// the same) and a clip's metadata with its display properties built from
// the text as an M01.XML.
#include "ConverterApplication/clips/LumoOmbraClipList.h"
#include "ConverterApplication/clips/MXFFileMetadata.h"
#include "ConverterApplication/sources/LumoXmlAccessors.h"
#include "ConverterApplication/tasks/LumoSourceWorkItems.h"
#include "FuzzSupport.h"

#include "Foundation/PathStrings.h"
#include "Foundation/XMLDocument.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    fuzz::tolerating([&] {
        std::unique_ptr<Foundation::XMLDocument> const document = Foundation::XMLDocument::parse(text);
        if (!document)
            return;
        (void)LumoIndexXmlAccessors::indexMaterial(*document);
        (void)LumoIndexXmlAccessors::indexEditLists(*document);
        using namespace LumoMediaProXmlAccessors;
        (void)mediaProSystemKind(*document);
        (void)mediaProMediaName(*document);
        for (LumoMaterialInfo const& material : mediaProMaterial(*document)) {
            // The clip's own name finds its document without leaving the disc.
            if (!material.uri)
                continue;
            std::string const clip = "/disc/Clip/" + PathStrings::lastPathComponent(*material.uri);
            std::optional<std::string> const xml = mediaProClipPathToXMLPath(*document, clip);
            if (!xml)
                continue;
            std::string const inside = xml->substr(std::min(xml->size(), std::string("/disc").size()));
            if (!xml->starts_with("/disc") || inside.find("/../") != std::string::npos || inside.ends_with("/.."))
                fuzz::finding("a metadata path climbs out of the disc: " + *xml);
        }
        (void)mediaProClipListPathToXMLPath(*document, "/disc/Edit/E0001E01.SMI");
        for (auto const& field : LumoDiscMetaXmlAccessors::Fields)
            (void)document->stringForXPath(field.path);
        (void)LumoDiscMetaXmlAccessors::discMetaKeyframe(*document);
        (void)LumoOmbraSourceInfoWorkItem::discMetaFromDocument(*document);
        (void)LumoKlobMediaProXmlAccessors::mediaProKlobMedia(*document);
    });
    fuzz::tolerating([&] {
        // The reader's refusals quote the document (the parser's reason, a
        // timecode's text), so their text is the input's, not a wrapped
        // failure of the standard library.
        std::optional<LumoOmbraClipListReader> read;
        try {
            read = LumoOmbraClipListReader::readerWithData(text);
        } catch (Foundation::Exception const& refusal) {
            if (refusal.name() == "<not localized - Invalid Clip List>" ||
                refusal.name() == "<not localized - Invalid Clip List reference>")
                return;
            throw;
        }
        LumoOmbraClipListReader const& list = *read;
        if (!list.references())
            return;
        for (LumoOmbraClipListReference const& reference : *list.references()) {
            (void)reference.clipDuration();
            (void)reference.description();
        }
        if (LumoOmbraClipListReader::referencesFromForm(LumoOmbraClipListReader::referencesForm(*list.references())) !=
            list.references())
            fuzz::finding("clip list references do not read back from their persisted form");
    });
    fuzz::tolerating([&] {
        std::optional<LumoMetadataPackage> const package =
            MXFFileMetadata::fetchMetadataForXML(Foundation::Data(data, data + size));
        if (package)
            (void)MXFFileMetadata::displayPropertiesUsingMetadata(*package);
    });
    return 0;
}
