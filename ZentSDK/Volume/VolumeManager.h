// The set of mounted volumes. The library keeps one (virtualdisks); mounts
// and unmounts hold its lock from start to end, so they never overlap.
#pragma once

#include "ZentSDK/API/object.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace ZENTCORE {

class FileStructureManager;

class VolumeManager : public object {
public:
    VolumeManager() = default;
    ~VolumeManager() override;

    // Forgets the volume; -3 "volume not found" when it is not mounted here.
    virtual void CloseVolume(std::shared_ptr<FileStructureManager> const& volume);
    // Mounts the disc folder (FileStructureManager::create) and keeps the
    // volume. The caller has refused naming modes other than 1 and 2.
    virtual std::shared_ptr<FileStructureManager> CreateVolume(std::wstring const& path, std::uint32_t mode);

    std::size_t size() const;

private:
    std::set<std::shared_ptr<FileStructureManager>> volumes_;
};

} // namespace ZENTCORE
