/*
 * Reads fixed paths out of parsed volume documents and hands back plain values: lists of
 * materials, single texts, and a map of card clips and takes. The functions share no state, so the
 * calls need no order; each works on the document it is given, and the setters change that
 * document in memory. A missing attribute travels on as an empty optional instead of a made-up
 * text. Uris built here begin at the disc root, which is why a clip's metadata file is found by
 * rebuilding the material's uri and joining the answer to the root.
 */
#include "ConverterApplication/core/media/sources/LumoXmlAccessors.h"

#include "Foundation/PathStrings.h"

#include <charconv>

using Foundation::XMLDocument;

namespace {

// The elements at a path from the root element, each read into a material.
template <class Make>
std::vector<LumoMaterialInfo> materials(XMLDocument const& document, std::string const& path, Make make)
{
    std::vector<LumoMaterialInfo> found;
    for (XMLDocument::Node const& node : document.rootElement().nodesForXPath(path)) {
        // Skipped nodes take no number: the index counts materials already kept, so the first
        // element gets 1 even when another kind of node came before it.
        if (node.kind() != XMLDocument::Node::Kind::Element)
            continue;
        LumoMaterialInfo material = make(node);
        material.index = static_cast<int>(found.size()) + 1;
        found.push_back(std::move(material));
    }
    return found;
}

// Applies the change only to a value that is there. Without this a clip lacking its clipId would
// get the uri "/Clip/.MXF" and look like a real file.
template <class Change>
std::optional<std::string> changed(std::optional<std::string> const& value, Change change)
{
    if (!value.has_value())
        return std::nullopt;
    return change(*value);
}

// A uri from the medium stays inside the disc root: no ".." component.
bool staysInside(std::string const& uri)
{
    // Compares whole components between slashes: "a/../b" fails at its second component, while
    // "a..b" passes because the two dots are only part of a name.
    for (std::size_t start = 0;;) {
        std::size_t const slash = uri.find('/', start);
        if (uri.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0)
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

} // namespace

namespace LumoIndexXmlAccessors {

std::vector<LumoMaterialInfo> indexMaterial(XMLDocument const& document)
{
    // The path starts below the root element, so the root's own name is not in it. A clipId of
    // "C0001" becomes "/Clip/C0001.MXF"; the 0 given as the index is replaced in materials().
    return materials(document, "clipTable/clip", [](XMLDocument::Node const& clip) {
        return LumoMaterialInfo{
            changed(clip.attribute("umid"), [](std::string const& umid) { return "060A2B34010101050101" + umid; }),
            changed(clip.attribute("clipId"), [](std::string const& id) { return "/Clip/" + id + ".MXF"; }), 0};
    });
}

std::vector<LumoMaterialInfo> indexEditLists(XMLDocument const& document)
{
    return materials(document, "editlistTable/editlist", [](XMLDocument::Node const& list) {
        return LumoMaterialInfo{list.attribute("umid"),
            changed(list.attribute("file"), [](std::string const& file) { return "/Edit/" + file; }), 0};
    });
}

} // namespace LumoIndexXmlAccessors

namespace LumoMediaProXmlAccessors {

// One constant for the getter and the setter, so that both address the same attribute.
constexpr char MediaNamePath[] = "MediaProfile/Properties/Attached/@mediaName";

std::optional<std::string> mediaProSystemKind(XMLDocument const& document)
{
    return document.stringForXPath("MediaProfile/Properties/System/@systemKind");
}

std::optional<std::string> mediaProMediaId(XMLDocument const& document)
{
    return document.stringForXPath("MediaProfile/Properties/Attached/@mediaId");
}

std::optional<std::string> mediaProMediaName(XMLDocument const& document)
{
    return document.stringForXPath(MediaNamePath);
}

void setMediaProMediaName(XMLDocument& document, std::optional<std::string> const& name)
{
    document.setStringForXPath(name, MediaNamePath);
}

std::optional<std::string> mediaProMediaKind(XMLDocument const& document)
{
    return document.stringForXPath("MediaProfile/Properties/Attached/@mediaKind");
}

std::vector<LumoMaterialInfo> mediaProMaterial(XMLDocument const& document)
{
    // From the document: the root element is MediaProfile itself.
    std::vector<LumoMaterialInfo> found;
    // The index is worked out before the push, so size 0 gives the first material 1. Umid and uri
    // are taken as stored, without the prefix and folder that indexMaterial adds.
    for (XMLDocument::Node const& node : document.nodeHandlesForXPath("MediaProfile/Contents/Material"))
        found.push_back({node.attribute("umid"), node.attribute("uri"), static_cast<int>(found.size()) + 1});
    return found;
}

std::optional<std::string> objectPathToXMLPath(XMLDocument const& document, std::string const& path,
                                               std::string const& directory)
{
    // The uri is compared in code: a file name is media text, and spliced
    // into a query it would be read as XPath (and its "'" or "&" would never
    // match the parsed attribute).
    std::string const uri = "/" + directory + "/" + PathStrings::lastPathComponent(path);
    // For "/Volumes/D/Clip/C0001.MXF" and the directory "Clip" the uri sought is
    // "/Clip/C0001.MXF". The comparison is exact in case, and a material without a uri never
    // equals it.
    for (XMLDocument::Node const& material : document.nodeHandlesForXPath("/MediaProfile/Contents/Material")) {
        if (material.attribute("uri") != uri)
            continue;
        for (XMLDocument::Node const& info : material.nodesForXPath("RelevantInfo")) {
            if (info.attribute("type") != "XML")
                continue;
            std::optional<std::string> const xmlUri = info.attribute("uri");
            if (!xmlUri.has_value())
                continue;
            // The first "XML" entry that has a uri decides. If that one climbs out, the search
            // ends with nothing and later entries are not tried.
            if (!staysInside(*xmlUri))
                return std::nullopt;
            // Dropping the file name and then its folder turns "/Volumes/D/Clip/C0001.MXF" into
            // "/Volumes/D".
            std::string const root =
                PathStrings::deletingLastPathComponent(PathStrings::deletingLastPathComponent(path));
            // Leading slashes go, so that the uri is joined as a relative path:
            // "/Clip/C0001M01.XML" becomes "Clip/C0001M01.XML" below the root.
            std::size_t const start = xmlUri->find_first_not_of('/');
            return PathStrings::appendingPathComponent(root, start == std::string::npos ? "" : xmlUri->substr(start));
        }
    }
    return std::nullopt;
}

std::optional<std::string> mediaProClipPathToXMLPath(XMLDocument const& document, std::string const& path)
{
    return objectPathToXMLPath(document, path, "Clip");
}

std::optional<std::string> mediaProClipListPathToXMLPath(XMLDocument const& document, std::string const& path)
{
    return objectPathToXMLPath(document, path, "Edit");
}

} // namespace LumoMediaProXmlAccessors

namespace LumoDiscMetaXmlAccessors {

// The rows must stand in the order of FieldIndex, because value() and setValue() use the
// enumerator as the position here. A row moved or left out would make a field read and write
// another field's path.
Field const Fields[FieldCount] = {
    {"DiscMetaAsciiTitle", "DiscMeta/MainTitle/@usAscii"},
    {"DiscMetaInternationalTitle", "DiscMeta/MainTitle/lib:Alias"},
    {"DiscMetaDescription", "DiscMeta/Description"},
    {"DiscMetaAsciiSubtitle", "DiscMeta/SubTitle/@usAscii"},
    {"DiscMetaInternationalSubtitle", "DiscMeta/SubTitle/lib:Alias"},
    {"DiscMetaUserDateType", "DiscMeta/UserSpecificDate/@type"},
    {"DiscMetaUserDate", "DiscMeta/UserSpecificDate/@value"},
    {"DiscMetaMidunIdRef", "DiscMeta/MidunIdRef/@value"},
    {"DiscMetaUserDiscId", "DiscMeta/UserDiscId/@value"},
    {"DiscMetaKeyframeClipID", "DiscMeta/DiscKeyFrame/@clipId"},
    {"DiscMetaKeyframe", "DiscMeta/DiscKeyFrame/@frameCount"},
};

// The key must match exactly, case included. The position found is the enumerator itself, which
// relies on the order of Fields.
std::optional<FieldIndex> fieldForKey(std::string const& key)
{
    for (int field = 0; field < FieldCount; ++field)
        if (key == Fields[field].key)
            return static_cast<FieldIndex>(field);
    return std::nullopt;
}

std::optional<std::string> value(XMLDocument const& document, FieldIndex field)
{
    return document.stringForXPath(Fields[field].path);
}

void setValue(XMLDocument& document, FieldIndex field, std::optional<std::string> const& value)
{
    document.setStringForXPath(value, Fields[field].path);
}

// Each field's getter and setter by its name.
#define LUMO_DISC_META_FIELD(Name)                                                                                     \
    std::optional<std::string> discMeta##Name(XMLDocument const& document) { return value(document, Name); }          \
    void setDiscMeta##Name(XMLDocument& document, std::optional<std::string> const& text)                              \
    {                                                                                                                  \
        setValue(document, Name, text);                                                                                \
    }
// The name given is both the end of the function names and the enumerator looked up. Keyframe is
// not in this list because its accessors convert between text and number.
LUMO_DISC_META_FIELD(AsciiTitle)
LUMO_DISC_META_FIELD(InternationalTitle)
LUMO_DISC_META_FIELD(Description)
LUMO_DISC_META_FIELD(AsciiSubtitle)
LUMO_DISC_META_FIELD(InternationalSubtitle)
LUMO_DISC_META_FIELD(UserDateType)
LUMO_DISC_META_FIELD(UserDate)
LUMO_DISC_META_FIELD(MidunIdRef)
LUMO_DISC_META_FIELD(UserDiscId)
LUMO_DISC_META_FIELD(KeyframeClipID)
#undef LUMO_DISC_META_FIELD

std::optional<long long> discMetaKeyframe(XMLDocument const& document)
{
    std::optional<std::string> const text = value(document, Keyframe);
    if (!text.has_value())
        return std::nullopt;
    long long frame = 0;
    char const* const end = text->data() + text->size();
    // The whole text must be a number: "120" gives 120, "120f" stops before the end and gives
    // nothing, and so do a leading blank and a number too large for long long.
    auto const [stop, error] = std::from_chars(text->data(), end, frame);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return frame;
}

void setDiscMetaKeyframe(XMLDocument& document, std::optional<long long> frame)
{
    // An absent frame is passed on as an absent text, which takes the stored value out instead of
    // writing 0.
    setValue(document, Keyframe, frame.has_value() ? std::optional(std::to_string(*frame)) : std::nullopt);
}

} // namespace LumoDiscMetaXmlAccessors

namespace LumoKlobMediaProXmlAccessors {

// Works in two passes, since a take may stand before the clips it joins. The first builds the
// entries and a table from uri to UMID; the second uses that table to write each take's UMID into
// its clips.
std::map<std::string, LumoKlobMediaEntry> mediaProKlobMedia(XMLDocument const& document)
{
    std::map<std::string, LumoKlobMediaEntry> entries;
    std::map<std::string, std::string> umidOfUri;
    std::vector<std::string> takes;
    for (XMLDocument::Node const& material : document.rootElement().nodesForXPath("/MediaProfile/Contents/Material")) {
        std::optional<std::string> const uri = material.attribute("uri");
        std::optional<std::string> const umid = material.attribute("umid");
        if (material.kind() != XMLDocument::Node::Kind::Element || !uri.has_value() || !umid.has_value())
            continue;
        for (XMLDocument::Node const& component : material.nodesForXPath("Component")) {
            std::optional<std::string> componentUri = component.attribute("uri");
            std::optional<std::string> const type = component.attribute("type");
            if (!componentUri.has_value() || !type.has_value())
                continue;
            // The entry comes into being with its first usable component, so a material without
            // one gets none. Type, uri and xml are set again for each component, and the last type
            // stands.
            LumoKlobMediaEntry& entry = entries[*umid];
            entry.type = *type;
            entry.uri = *uri;
            // The extension is swapped for a suffix: a uri ending in "C0001.SMI" gives one ending
            // in "C0001M01.XML".
            entry.xml = PathStrings::appendingPathExtension(PathStrings::deletingPathExtension(*uri) + "M01", "XML");
            if (*type == "GD-EDL") {
                // A take's components follow one another, so looking at the last entry is enough
                // to list the take once.
                if (takes.empty() || takes.back() != *umid)
                    takes.push_back(*umid);
                // A take names its parts by another file; the stored component names the movie
                // instead, for example "C0001.SMI" becomes "C0001.MP4". The second pass turns the
                // extension back to find the clip.
                componentUri = PathStrings::appendingPathExtension(PathStrings::deletingPathExtension(*componentUri),
                                                                   "MP4");
            }
            entry.components.push_back({*componentUri, component.attribute("mediaId"),
                component.attribute("mediaKind"), component.attribute("mediaName")});
        }
        // Recorded even when no component was usable, so a UMID found here need not have an entry.
        // Of two materials with one uri the later counts.
        umidOfUri[*uri] = *umid;
    }
    for (std::string const& take : takes) {
        for (LumoKlobMediaComponent const& component : entries[take].components) {
            std::string const member =
                PathStrings::appendingPathExtension(PathStrings::deletingPathExtension(component.uri), "SMI");
            auto const owner = umidOfUri.find(member);
            if (owner == umidOfUri.end())
                continue;
            // Looked up with find, because operator[] would add an empty entry for a material that
            // has none. A clip joined by several takes keeps the last one in document order.
            if (auto const clip = entries.find(owner->second); clip != entries.end())
                clip->second.take = take;
        }
    }
    return entries;
}

} // namespace LumoKlobMediaProXmlAccessors
