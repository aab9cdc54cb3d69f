// Where clients of the object interface start: opening a file or a stream,
// reading a file's metadata without its essence, making non-real-time
// metadata from XML, and telling whether a file is supported.
#pragma once

#include "Foundation/Value.h"
#include "IO/PaldMXFStream.h"
#include "ObjectAPI/PaldMXF.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"

#include <memory>
#include <optional>
#include <string>

// The name of the exception that reports a bad argument.
inline constexpr char PaldInvalidArgumentException[] = "NSInvalidArgumentException";

class PaldObjCAPI {
public:
    // Raises PaldInvalidArgumentException for an empty path and for a path
    // that is not a readable file; otherwise as createWithStream over a file
    // stream.
    static std::shared_ptr<PaldMXF> createWithFile(std::string const& path);
    // Not implemented: both raise "Unimplemented selector".
    static std::shared_ptr<PaldMXF> createWithURL(std::string const& url);
    static std::shared_ptr<PaldMXF> createWithData(Foundation::Data const& data);
    // Opens the stream (see PaldMXFImpl::createWithStream); no stream raises
    // PaldInvalidArgumentException.
    static std::shared_ptr<PaldMXF> createWithStream(std::shared_ptr<PaldMXFStream> stream);

    // The header metadata of the file or stream, read from its start.
    // Raises what the read raises; a file that cannot be opened raises
    // "Exception reading metadata".
    static PaldMXFMetadata readMetadataFromFile(std::string const& path);
    static PaldMXFMetadata readMetadataFromStream(std::shared_ptr<PaldMXFStream> stream);

    static std::shared_ptr<PaldMXFNRTMetadata> readNonRealTimeMetadataFromData(Foundation::Data const& data);
    static std::shared_ptr<PaldMXFNRTMetadata> metadataWithXML(std::string const& xml);

    // Whether the file opens with its user metadata and its first partition
    // pack is one the toolkit reads. Never raises: every failure, of opening included,
    // answers false, so that one bad file does not end a scan of many.
    static bool checkSupportedFile(std::string const& path);
    static bool checkSupportedStream(std::shared_ptr<PaldMXFStream> stream);
    // Why checkSupportedFile answers false for the file, in the toolkit's
    // words (the check that refused it); nothing when it answers true.
    static std::optional<std::string> supportedFileProblem(std::string const& path);
};
