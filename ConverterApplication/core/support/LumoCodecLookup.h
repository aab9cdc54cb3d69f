// Whether the movie layer has a decompressor for a codec and what it is
// called. Answers are cached for the life of the process (a codec installed
// later is seen after a restart) under one lock, so any thread may ask; the
// registry is asked inside the lock, so a slow first lookup holds up others.
#pragma once

#include "QuickTime/Components.h"
#include "QuickTime/Descriptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace LumoCodecLookup {

// Where the answers come from: the component registry, or a stand-in.
class ComponentSource {
public:
    virtual ~ComponentSource() = default;
    virtual long countDecompressors(QuickTime::OSType codec) = 0;
    // The first decompressor's name as the registry gives it: a Pascal
    // string into the handle.
    virtual QuickTime::OSErr firstDecompressorName(QuickTime::OSType codec, QuickTime::Handle name) = 0;
};

// No for code 0; otherwise whether a decompressor is registered.
bool systemContainsCodecWithoutOverride(QuickTime::OSType codec);
// Yes for any code while the override says so ("OverrideComponentCheck").
bool systemContainsCodec(QuickTime::OSType codec);
// None for code 0, a missing codec or one whose decompressor has no name;
// the override plays no part.
std::optional<std::string> systemCodecName(QuickTime::OSType codec);

// Registers, for each name in order, the "<name>" component folder found in
// the "components" folder of each domain (the user's, then the
// installation's: $XDG_DATA_HOME/skiffa, then the install layout's
// lib/skiffa, whose components are lib/skiffa/components); every folder
// where it is found registers it. The status of the last one tried,
// which is always 0: the registry logs a folder that does not load and
// reports no status of its own.
std::int32_t registerExternalComponents(std::vector<std::string> const& names);
std::int32_t registerExternalComponents(std::vector<std::string> const& names,
                                        std::vector<std::string> const& domainFolders);
std::vector<std::string> componentDomainFolders();

// The preferred chunk size and alignment of the decompressor of the
// description's codec: 0 and 0, as no decompressor states a preference (and
// for no description).
std::int32_t imageDescriptionChunkSize(QuickTime::ImageDescriptionHandle description, std::int32_t* alignment);

// For tests: answers from another source, the cache emptied, and the
// override asked of `override` (null: the user default again).
void setComponentSource(std::shared_ptr<ComponentSource> source);
void setOverrideCheck(std::function<bool()> override);
// The reader of the user default, which the settings install when the core
// loads (this lookup stands below them); none answers no.
void setDefaultOverrideCheck(std::function<bool()> reader);

} // namespace LumoCodecLookup
