// Bodies of the exported volume functions: mount a disc folder, unmount it,
// and ask a mounted volume for its label and its capacity. Each takes the
// handle table and the library's volume manager first; the exported function
// of the same name forwards to it.
#pragma once

#include "ZentSDK/API/object_map.h"

#include <cstdint>
#include <memory>

namespace ZENTCORE {

class VolumeManager;

std::int32_t _ZENT_CreateVolume(object_map* map, std::shared_ptr<VolumeManager> const& disks, wchar_t const* path,
                                 unsigned int mode);
int _ZENT_CloseVolume(object_map* map, std::shared_ptr<VolumeManager> const& disks, std::int32_t volume);
int _ZENT_GetVolumeLabel(object_map* map, std::shared_ptr<VolumeManager> const& disks, std::int32_t volume,
                         wchar_t* buffer, unsigned int size, unsigned int* needed);
int _ZENT_GetVolumeCapacity(object_map* map, std::shared_ptr<VolumeManager> const& disks, std::int32_t volume,
                            std::uint64_t* first, std::uint64_t* second);

} // namespace ZENTCORE
