// A disc folder mounted for the application, in alias or canonical naming.
// The folder is mounted when the object is made and stays mounted while the
// object or any stream made through it lives. Clip and edit-list properties
// come from one listing of the volume, kept until invalidated; they do not
// follow later changes of the folder by themselves. Any thread may use one
// volume object.
#pragma once

#include "ZentSDK/API/ZentTypes.h"
#include "ZentSDK/API/ZentVolumeProtocol.h"
#include "ZentSDK/API/zent_source.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class ZentVolume : public ZentVolumeProtocol, public std::enable_shared_from_this<ZentVolume> {
public:
    // Made with std::make_shared (its streams hold it). A folder that cannot
    // be mounted still gives a volume, whose every operation fails as the
    // exported functions do.
    ZentVolume(std::string path, bool arbitraryMode);

    // The folder as given.
    std::string const& path() const { return path_; }
    std::shared_ptr<ombra::zent_volume> volume() const { return volume_; }

    // The clip folder of a synthesized clip file; raises "no physical
    // mapping for path" when there is no real file.
    std::string physicalPathForVirtualClip(std::string const& path) override;
    // A copy of the listed properties; raises "no cached properties for
    // path" for a name no listing gave.
    ZentClipProperties filePropertiesWithVirtualClip(std::string const& path) override;
    std::shared_ptr<ZentStream> streamWithVirtualRootFile(std::string const& path) override;
    std::shared_ptr<ZentStream> streamWithVirtualClip(std::string const& path) override;
    bool virtualClipExists(std::string const& path) override;
    // The next request lists the volume again.
    void invalidateClipProperties();

private:
    using ClipPropertiesCache = std::map<std::string, ZentClipProperties>;

    // The path inside the volume: the folder cut from a full path.
    std::string insideVolume(std::string const& path) const;
    // Under the cache's lock.
    ClipPropertiesCache& readClipProperties();
    void addClipPropertiesWithPattern(ClipPropertiesCache& cache, std::wstring const& pattern);
    static void addClipProperties(ClipPropertiesCache& cache, _ZENT_FIND_DATA const& record, wchar_t const* name);

    std::string path_;
    std::shared_ptr<ombra::zent_volume> volume_;
    std::mutex clipPropertiesLock_;
    std::optional<ClipPropertiesCache> clipProperties_;
};
