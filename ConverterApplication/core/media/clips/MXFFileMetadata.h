// A clip's metadata in one form whatever the medium: read from an MXF file or
// stream through the toolkit, built from a clip's non-real-time metadata
// document (its M01.XML), or, for a clip list, from the list and its own
// document; and the display properties the clip views show of it. Class
// operations without state, run on the caller's thread (a source's worker).
#pragma once

#include "ConverterApplication/core/store/catalogue/LumoCatalogueArchives.h"
#include "Foundation/Data.h"
#include "Foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class PaldMXFStream;

// The clip's metadata package: "MXFMetadata" (the user metadata),
// "MXFNRTMetadata", "MXFClipListReferences", "KlobMetadata"; each may be
// absent. Its persisted form is the catalogue's.
using LumoMetadataPackage = LumoCatalogueArchives::MetadataPackage;

class MXFFileMetadata {
public:
    // The file's or stream's header metadata without its essence. What the
    // toolkit raises passes on; an answer with neither user nor non-real-time
    // metadata raises "+[PaldObjCAPI readMetadataFromFile:] returned nil !"
    // (or "...Stream:...").
    static LumoMetadataPackage fetchMetadataForPath(std::string const& path);
    static LumoMetadataPackage fetchMetadataForStream(std::shared_ptr<PaldMXFStream> stream);

    // Nothing when no file is there (or it cannot be read); else as below.
    static std::optional<LumoMetadataPackage> fetchMetadataForXMLPath(std::string const& path);
    // Nothing for empty bytes; else the user metadata built from the
    // document, with the document as the non-real-time metadata. Values
    // that cannot be derived are left out.
    static std::optional<LumoMetadataPackage> fetchMetadataForXML(Foundation::Data const& bytes);

    // The end timecode from the LTC change table, when there is one and the
    // edit rate is a movie format's.
    static LumoMetadataPackage& fixupEndTimecode(LumoMetadataPackage& package);

    static Foundation::Dictionary displayPropertiesUsingMetadata(LumoMetadataPackage const& package);

private:
    // The package of a parsed document (its text already let go).
    static LumoMetadataPackage metadataOfDocument(std::shared_ptr<PaldMXFNRTMetadata> document);
};

class LumoClipListMetadata {
public:
    // {"EssenceFormat": -1, "MaterialPackageUID": the list's UMID} (kept only
    // when the list has a UMID), then what the XML document at the second
    // path gives in its place. Raises what the clip list reader raises.
    static LumoMetadataPackage fetchMetadataForClipPath(std::optional<std::string> const& clipPath,
                                                        std::string const& xmlPath);
};
