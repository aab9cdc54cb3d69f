// What the sources read from a medium's volume documents: the materials of a
// disc's INDEX.XML and MEDIAPRO.XML, the disc metadata of DISCMETA.XML
// (read and written), the metadata file of a clip by its file name, and the
// clips and takes of a card's MEDIAPRO.XML. Every query is a fixed path:
// nothing read from a medium becomes part of one.
#pragma once

#include "Foundation/XMLDocument.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// A material of a disc document, in document order (index from 1); the umid
// and uri are missing when the element lacks their attributes.
struct LumoMaterialInfo {
    std::optional<std::string> umid;
    std::optional<std::string> uri;
    int index = 0;

    bool operator==(LumoMaterialInfo const&) const = default;
};

// A card clip or take, keyed by its material's UMID.
struct LumoKlobMediaComponent {
    std::string uri;
    std::optional<std::string> mediaId;
    std::optional<std::string> mediaKind;
    std::optional<std::string> mediaName;

    bool operator==(LumoKlobMediaComponent const&) const = default;
};

struct LumoKlobMediaEntry {
    std::vector<LumoKlobMediaComponent> components;
    // "MP4" for a clip, "GD-EDL" for a take.
    std::string type;
    // The material's uri, and that of its metadata document ("...M01.XML").
    std::string uri;
    std::string xml;
    // The UMID of the take that owns the clip.
    std::optional<std::string> take;

    bool operator==(LumoKlobMediaEntry const&) const = default;
};

namespace LumoIndexXmlAccessors {
// The clips: "060A2B34010101050101" before the stored UMID (the index leaves
// the first ten bytes out), "/Clip/<clipId>.MXF".
std::vector<LumoMaterialInfo> indexMaterial(Foundation::XMLDocument const& document);
// The edit lists: the UMID as stored, "/Edit/<file>".
std::vector<LumoMaterialInfo> indexEditLists(Foundation::XMLDocument const& document);
} // namespace LumoIndexXmlAccessors

namespace LumoMediaProXmlAccessors {
std::optional<std::string> mediaProSystemKind(Foundation::XMLDocument const& document);
std::optional<std::string> mediaProMediaId(Foundation::XMLDocument const& document);
std::optional<std::string> mediaProMediaName(Foundation::XMLDocument const& document);
void setMediaProMediaName(Foundation::XMLDocument& document, std::optional<std::string> const& name);
std::optional<std::string> mediaProMediaKind(Foundation::XMLDocument const& document);
std::vector<LumoMaterialInfo> mediaProMaterial(Foundation::XMLDocument const& document);
// The disc root (two folders above the file) joined with the uri of the
// "XML" RelevantInfo of the Material whose uri is "/<directory>/<file
// name>"; nothing without one, and nothing for a uri that climbs out of the
// disc root.
std::optional<std::string> objectPathToXMLPath(Foundation::XMLDocument const& document, std::string const& path,
                                               std::string const& directory);
std::optional<std::string> mediaProClipPathToXMLPath(Foundation::XMLDocument const& document,
                                                     std::string const& path);
std::optional<std::string> mediaProClipListPathToXMLPath(Foundation::XMLDocument const& document,
                                                         std::string const& path);
} // namespace LumoMediaProXmlAccessors

namespace LumoDiscMetaXmlAccessors {
// The values of DISCMETA.XML, each by its key-value-coding key
// ("DiscMetaAsciiTitle", ...) and its path.
struct Field {
    char const* key;
    char const* path;
};
enum FieldIndex {
    AsciiTitle, InternationalTitle, Description, AsciiSubtitle, InternationalSubtitle, UserDateType, UserDate,
    MidunIdRef, UserDiscId, KeyframeClipID, Keyframe, FieldCount
};
extern Field const Fields[FieldCount];
// The field of a key; nothing for another.
std::optional<FieldIndex> fieldForKey(std::string const& key);

std::optional<std::string> value(Foundation::XMLDocument const& document, FieldIndex field);
// Nothing removes the value (the attribute or element), creating nothing.
void setValue(Foundation::XMLDocument& document, FieldIndex field, std::optional<std::string> const& value);

// The fields by name (value and setValue of their field).
std::optional<std::string> discMetaAsciiTitle(Foundation::XMLDocument const& document);
std::optional<std::string> discMetaInternationalTitle(Foundation::XMLDocument const& document);
std::optional<std::string> discMetaDescription(Foundation::XMLDocument const& document);
std::optional<std::string> discMetaAsciiSubtitle(Foundation::XMLDocument const& document);
std::optional<std::string> discMetaInternationalSubtitle(Foundation::XMLDocument const& document);
std::optional<std::string> discMetaUserDateType(Foundation::XMLDocument const& document);
std::optional<std::string> discMetaUserDate(Foundation::XMLDocument const& document);
std::optional<std::string> discMetaMidunIdRef(Foundation::XMLDocument const& document);
std::optional<std::string> discMetaUserDiscId(Foundation::XMLDocument const& document);
std::optional<std::string> discMetaKeyframeClipID(Foundation::XMLDocument const& document);
// The frame count as a number; nothing when absent or not a whole number.
std::optional<long long> discMetaKeyframe(Foundation::XMLDocument const& document);

void setDiscMetaAsciiTitle(Foundation::XMLDocument& document, std::optional<std::string> const& value);
void setDiscMetaInternationalTitle(Foundation::XMLDocument& document, std::optional<std::string> const& value);
void setDiscMetaDescription(Foundation::XMLDocument& document, std::optional<std::string> const& value);
void setDiscMetaAsciiSubtitle(Foundation::XMLDocument& document, std::optional<std::string> const& value);
void setDiscMetaInternationalSubtitle(Foundation::XMLDocument& document, std::optional<std::string> const& value);
void setDiscMetaUserDateType(Foundation::XMLDocument& document, std::optional<std::string> const& value);
void setDiscMetaUserDate(Foundation::XMLDocument& document, std::optional<std::string> const& value);
void setDiscMetaMidunIdRef(Foundation::XMLDocument& document, std::optional<std::string> const& value);
void setDiscMetaUserDiscId(Foundation::XMLDocument& document, std::optional<std::string> const& value);
void setDiscMetaKeyframeClipID(Foundation::XMLDocument& document, std::optional<std::string> const& value);
void setDiscMetaKeyframe(Foundation::XMLDocument& document, std::optional<long long> frame);
} // namespace LumoDiscMetaXmlAccessors

namespace LumoKlobMediaProXmlAccessors {
// Clips and takes by material UMID; each clip a take joins carries the take's
// UMID. Materials without a uri or umid, and components without a uri or
// type, are passed over.
std::map<std::string, LumoKlobMediaEntry> mediaProKlobMedia(Foundation::XMLDocument const& document);
} // namespace LumoKlobMediaProXmlAccessors
