/*
 * Reads the metadata behind one path and writes it to the output as an XML property list with two
 * entries, the display properties and the package's own. The file's extension selects the reader.
 * The text of an attached XML document takes a separate way: the list is made with a unique marker
 * in its place, and on output the list is cut at the marker and the document's text is escaped
 * into the gap.
 */
#include "ConverterApplication/tools/commands/LumoMetadataCommand.h"

#include "ConverterApplication/core/media/clips/LumoOmbraClipList.h"
#include "ConverterApplication/core/media/clips/MXFFileMetadata.h"
#include "Foundation/Exception.h"
#include "Foundation/PathStrings.h"
#include "Foundation/PropertyList.h"
#include "Foundation/Uuid.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"

#include <strings.h>

#include <memory>
#include <string>
#include <string_view>

namespace LumoMetadataCommand {

namespace {

// Compares without regard to case, so "clip.xml" and "CLIP.XML" are treated alike.
bool hasExtension(std::string const& path, char const* extension)
{
    return ::strcasecmp(PathStrings::pathExtension(path).c_str(), extension) == 0;
}

// The clip list's own document: "E0001E01.SMI" has "E0001M01.XML" beside it.
std::string clipListDocument(std::string const& path)
{
    // "E0001E01" loses its last three characters and becomes "E0001M01.XML"; a name without that
    // ending keeps its whole stem, so "LIST.SMI" gives "LISTM01.XML". The length test comes first
    // because the comparison starts three characters before the end.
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
        // The package goes once what is shown is made from it, before it is
        // written out as text; its document stays, for its text is written
        // from it a piece at a time where the property list holds a stand-in
        // (a document's text may be tens of megabytes, and the list's text
        // would hold it again, escaped, beside the library's copy of it).
        std::shared_ptr<PaldMXFNRTMetadata> document;
        // The fresh UUID keeps the marker from matching other text in the list. It holds no
        // character that XML escapes, so it can be found again byte for byte in the written list.
        std::string const standIn = "document-text-" + Foundation::uuidString(Foundation::newUuid());
        // Called on the spot, so that the package is a local of the lambda and is freed on return.
        // An empty result means that an XML path gave no metadata.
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
            Foundation::Dictionary made;
            // The display properties are made while the package still has its document. Only then
            // is the document moved out, so packageForm below works on a package without it and
            // does not copy its text.
            made.emplace("DisplayProperties", MXFFileMetadata::displayPropertiesUsingMetadata(package));
            document = std::move(package.nrtMetadata);
            Foundation::Value properties = LumoCatalogueArchives::packageForm(package);
            if (document) {
                // The entry is built from empty metadata to get its usual form, and the marker is
                // added only when there is a document text to put there later.
                Foundation::Value form =
                    LumoCatalogueArchives::nrtMetadataForm(PaldMXFNRTMetadata(std::nullopt));
                if (document->hasDocument())
                    form.as<Foundation::Dictionary>()["XMLString"] = standIn;
                properties.as<Foundation::Dictionary>()["MXFNRTMetadata"] = std::move(form);
            }
            made.emplace("Properties", std::move(properties));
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
        // A view into the bytes held by text, which therefore has to stay alive until the last
        // write.
        std::string_view const written(reinterpret_cast<char const*>(text->data()), text->size());
        // With no document text there is no marker to look for, and the list is written whole.
        std::size_t const at = document && document->hasDocument() ? written.find(standIn) : std::string_view::npos;
        if (at == std::string_view::npos) {
            std::fwrite(written.data(), 1, written.size(), out);
            return 0;
        }
        // The document's text escaped as the property list escapes a
        // string.
        std::fwrite(written.data(), 1, at, out);
        document->writeXMLString([&](std::string_view piece) {
            // Marks the start of the run not yet written. For the piece "R&D" this writes "R", the
            // entity, and after the loop "D". Each escape depends on a single character, so it
            // does not matter where one piece ends and the next begins.
            std::size_t from = 0;
            for (std::size_t i = 0; i < piece.size(); ++i) {
                char const* const entity = piece[i] == '<' ? "&lt;" : piece[i] == '>' ? "&gt;" : piece[i] == '&' ? "&amp;" : nullptr;
                if (entity == nullptr)
                    continue;
                std::fwrite(piece.data() + from, 1, i - from, out);
                std::fputs(entity, out);
                from = i + 1;
            }
            std::fwrite(piece.data() + from, 1, piece.size() - from, out);
        });
        // Continues just past the marker, so the marker itself never reaches the output.
        std::string_view const rest = written.substr(at + standIn.size());
        std::fwrite(rest.data(), 1, rest.size(), out);
        return 0;
    } catch (Foundation::Exception const& failure) {
        std::fprintf(err, "skiffa-core: %s: %s\n", path.c_str(), failure.reason().c_str());
    } catch (std::exception const& failure) {
        std::fprintf(err, "skiffa-core: %s: %s\n", path.c_str(), failure.what());
    }
    // Reached only after one of the handlers above has printed the reason.
    return 1;
}

} // namespace LumoMetadataCommand
