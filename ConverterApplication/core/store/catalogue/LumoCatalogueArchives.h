// What the catalogue's blobs hold, as keyed archives: a clip's metadata
// package {"MXFMetadata", "MXFNRTMetadata", "MXFClipListReferences",
// "KlobMetadata"} (absent entries left out), a clip's metadata archive
// {"Properties": package, "DisplayProperties": dictionary}, and the objects
// among them that are not values: the non-real-time metadata as
// {"$class": "PaldMXFNRTMetadata", "XMLString": text}, a subclip as
// {"$class": "LumoSubclip", "properties": ...}.
#pragma once

#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class PaldMXFNRTMetadata;

namespace LumoCatalogueArchives {

struct MetadataPackage {
    std::optional<Foundation::Dictionary> mxfMetadata;
    std::shared_ptr<PaldMXFNRTMetadata> nrtMetadata;
    // The clip list's references in their own archived form.
    std::optional<Foundation::Value> clipListReferences;
    std::optional<Foundation::Dictionary> klobMetadata;
};

struct ClipMetadataArchive {
    MetadataPackage properties;
    std::optional<Foundation::Dictionary> displayProperties;
};

Foundation::Value nrtMetadataForm(PaldMXFNRTMetadata const& metadata);
// Nothing for a value that is not that form.
std::shared_ptr<PaldMXFNRTMetadata> nrtMetadataFromForm(Foundation::Value const& form);

Foundation::Value subclipForm(LumoSubclip const& subclip);
std::shared_ptr<LumoSubclip> subclipFromForm(Foundation::Value const& form);

Foundation::Value packageForm(MetadataPackage const& package);
// Entries of the wrong kind are left out; nothing for a value that is not
// a dictionary.
std::optional<MetadataPackage> packageFromForm(Foundation::Value const& form);

// Every blob of the catalogue: the plain keyed archive of the root object
// (the names are the catalogue's own; neither compresses).
std::optional<Foundation::Data> compressedArchivedWithRootObject(Foundation::Value const& root);
std::optional<Foundation::Value> unarchiveObjectWithCompressedData(std::span<std::uint8_t const> bytes);

std::optional<Foundation::Data> archiveClipMetadata(ClipMetadataArchive const& archive);
std::optional<ClipMetadataArchive> unarchiveClipMetadata(std::span<std::uint8_t const> bytes);

// A clip's metadata archive read in two parts, each reading no more of the
// archive than it needs: the display properties when the clip is shown
// (empty when the archive has none; nothing for bytes that are no clip
// archive), the package when it is first asked for.
std::optional<Foundation::Dictionary> unarchiveClipDisplayProperties(std::span<std::uint8_t const> bytes);
MetadataPackage unarchiveClipPackage(std::span<std::uint8_t const> bytes);
// The display properties read a key at a time, as a listing shows a few of
// each clip's: whether the archive is a sound one whose display properties
// are a dictionary (the list's size, strings and bounds checked here, once);
// false leaves the answer to unarchiveClipDisplayProperties. Then what that
// dictionary holds at a path of keys (a dotted key's parts), read from an
// archive this accepted.
bool clipDisplayPropertiesReadByKey(std::span<std::uint8_t const> bytes);
std::optional<Foundation::Value> clipDisplayPropertyAt(std::span<std::uint8_t const> bytes,
                                                       std::span<std::string const> path);

} // namespace LumoCatalogueArchives
