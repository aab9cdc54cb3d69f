// What the application asks of a mounted disc folder: the real file behind a
// virtual clip, a clip's properties, streams over clips and root documents,
// and whether a clip is there. Failures raise Foundation::Exception named
// "Zent SDK Exception".
#pragma once

#include "Foundation/Clock.h"

#include <cstdint>
#include <memory>
#include <string>

class ZentStream;

// A clip's or an edit list's properties, as the volume's listing gives them.
struct ZentClipProperties {
    // The record is read-only.
    bool locked = false;
    std::uint64_t size = 0;
    // Seconds since 1970 (UTC).
    std::int64_t creation = 0;
    Foundation::TimePoint modification;
};

class ZentVolumeProtocol {
public:
    virtual ~ZentVolumeProtocol() = default;

    // Paths may be the full path (beginning with the volume's folder) or the
    // path inside the volume.
    virtual std::string physicalPathForVirtualClip(std::string const& path) = 0;
    // By the path's last component alone.
    virtual ZentClipProperties filePropertiesWithVirtualClip(std::string const& path) = 0;
    virtual std::shared_ptr<ZentStream> streamWithVirtualRootFile(std::string const& path) = 0;
    virtual std::shared_ptr<ZentStream> streamWithVirtualClip(std::string const& path) = 0;
    virtual bool virtualClipExists(std::string const& path) = 0;
};
