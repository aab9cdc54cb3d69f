// The identity of a clip, written into every movie made from it: classic
// user data items, QuickTime metadata items under the MXF key names and the
// engine's own, and the clip's non-real-time metadata document. Missing
// values are skipped: a clip with partial metadata gets the items it has.
#pragma once

#include "Foundation/Bundle.h"
#include "Foundation/Value.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"
#include "QuickTime/Movies.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Pald {

// A 4-byte user data item holding the value big-endian. 0 without a movie,
// else the status of adding.
QuickTime::OSErr AddMovieUserData(QuickTime::Movie movie, std::uint32_t value, QuickTime::OSType type);
// A text item: the ASCII text (up to a NUL) and a terminating zero byte,
// index 1, region 0. Nothing is added (0) without a movie or a text, for an
// empty text, or for one that is not ASCII.
QuickTime::OSErr AddMovieUserData(
    QuickTime::Movie movie, std::optional<std::string> const& text, QuickTime::OSType type);
// A metadata item ('mdta' key and storage) with a UTF-8 value and no
// locale. 0 without a movie or value or with an empty key; else the status
// of copying the movie's metadata or of adding the item.
QuickTime::OSStatus AddMovieQT7Metadata(
    QuickTime::Movie movie, std::optional<std::string> const& value, std::string const& key);

} // namespace Pald

namespace LumoConverterExtensions {

// "short.build" of the bundle's "CFBundleShortVersionString" and
// "CFBundleVersion" ("(null)" for one that is missing).
std::string displayVersion(Foundation::Bundle const& bundle);

} // namespace LumoConverterExtensions

namespace Lumo {

// What a converter knows of its clip's identity.
struct OutputMetadataSources {
    // The clip's user metadata (the toolkit's dictionary).
    std::optional<Foundation::Dictionary> userMetadata;
    // A non-real-time metadata document to store in place of the file's own
    // (the converter's document text); used when it parses.
    std::optional<std::string> documentText;
    // The first file's non-real-time metadata.
    std::shared_ptr<PaldNRTMetadata const> fileDocument;
    // The identifier of the source medium.
    std::optional<std::string> sourceMediaId;
};

// Writes the clip's identity into the movie: with user metadata the items
// '©PRD' (product), '©fmt', '©swr' (version), '©inf' (UMID) and 'apmd'
// ('prod'); with a document its XML, '©aut', '©des' and '©nam'; then the
// metadata items of the MXF packages, the identification, the document and
// the engine's version, in that order. The product and version are the
// document's device model and package version when it has a package
// version; else the device model name the toolkit derived, else the
// identification's product name, and the identification's version.
void addOutputMetadata(QuickTime::Movie movie, OutputMetadataSources const& sources);

} // namespace Lumo
