/*
 * Keeps the mounted volumes in a set keyed by pointer, so a volume is found by identity, not by
 * its path. Mounting, unmounting and counting take the same mutex.
 */
#include "ZentSDK/Volume/VolumeManager.h"

#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/Volume/FileStructureManager.h"

namespace ZENTCORE {

VolumeManager::~VolumeManager() = default;

void VolumeManager::CloseVolume(std::shared_ptr<FileStructureManager> const& volume)
{
    std::lock_guard const lock(mutex());
    auto const found = volumes_.find(volume);
    if (found == volumes_.end())
        throw SDKException(__FILE__, __LINE__, SDKError::General, std::string("volume not found"));
    volumes_.erase(found);
}

std::shared_ptr<FileStructureManager> VolumeManager::CreateVolume(std::wstring const& path, std::uint32_t mode)
{
    std::lock_guard const lock(mutex());
    // shared_from_this needs a manager already owned by a shared_ptr.
    auto const self = std::static_pointer_cast<VolumeManager>(shared_from_this());
    std::shared_ptr<FileStructureManager> volume = FileStructureManager::create(self, path, mode);
    // Reached only when create returned, so a mount that throws leaves the set unchanged.
    volumes_.insert(volume);
    return volume;
}

std::size_t VolumeManager::size() const
{
    std::lock_guard const lock(mutex());
    return volumes_.size();
}

} // namespace ZENTCORE
