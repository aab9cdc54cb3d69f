// A medium's documents as the application reads them, over one text: the
// index, media profile, disc metadata (with the source information taken
// from it) and card profile accessors, the metadata file of clips by name,
// the clip list reader (whose references' persisted forms must read back
// the same) and a clip's metadata with its display properties built from
// the text as an M01.XML, and the interchange document of a movie of that
// clip, whose texts must read back as the clip's.
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipList.h"
#include "ConverterApplication/core/media/clips/MXFFileMetadata.h"
#include "ConverterApplication/core/actions/LumoFinalCutProIntegration.h"
#include "ConverterApplication/core/media/sources/LumoXmlAccessors.h"
#include "ConverterApplication/core/media/tasks/LumoSourceWorkItems.h"
#include "FuzzSupport.h"

#include "Foundation/Bundle.h"
#include "Foundation/PathStrings.h"
#include "Foundation/XMLDocument.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace {

// A clip reads the user's settings: a home of the target's own, made once
// and removed when the process ends, keeps the fuzzer's settings away from
// the user's.
struct OwnHome {
    fuzz::OwnHome home{"clip_documents"};
    OwnHome()
    {
        LumoFinalCutProIntegration::setTemplateBundle(
            std::make_shared<Foundation::Bundle>(Foundation::Dictionary{}, CLIP_TEMPLATE_FOLDER));
    }
};

void useOwnHome()
{
    static OwnHome const home;
}

// XML's line ends: a carriage return, alone or before a line feed, reads
// as a line feed.
std::string withXMLLineEnds(std::string text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r')
            result += text[i];
        else if (i + 1 == text.size() || text[i + 1] != '\n')
            result += '\n';
    return result;
}

// The texts of the clip's document are XML's already: the interchange
// document always forms, and its log note is the clip's description.
void checkInterchangeDocument(LumoMetadataPackage const& package, Foundation::Dictionary const& display)
{
    useOwnHome();
    auto const clip = std::make_shared<LumoMediaObject>("/media/C0001.MXF");
    clip->setMetadataPackage(package);
    clip->setDisplayPropertiesFromDictionary(display, std::nullopt, false);
    Foundation::Data const bytes = LumoFinalCutProIntegration::generateFinalCutProMetadata(
        "/movies/C0001 & <1>.mov", *clip, nullptr, std::string("Project & \"1\""), 1, 2);
    std::unique_ptr<Foundation::XMLDocument> const document =
        Foundation::XMLDocument::parse(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
    if (!document)
        fuzz::finding("the interchange document does not parse again");
    Foundation::Value const& description = Foundation::valueForKey(display, "MXFClipDisplayDescription");
    std::string const note = description.is<std::string>() ? description.as<std::string>() : std::string();
    if (document->stringForXPath("/xmeml/clip/logginginfo/lognote").value_or("") != withXMLLineEnds(note))
        fuzz::finding("the log note is not the clip's description");
}

} // namespace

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
        if (!package)
            return;
        Foundation::Dictionary const display = MXFFileMetadata::displayPropertiesUsingMetadata(*package);
        if (package->mxfMetadata)
            checkInterchangeDocument(*package, display);
    });
    return 0;
}
