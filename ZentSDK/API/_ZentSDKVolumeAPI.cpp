/*
 * Carries out the mount, unmount, label and capacity calls behind the exported interface. Each
 * body runs inside callBody, which turns an exception into the recorded last error and into 0 for
 * Failure::Truth or -1 for Failure::Handle, so a body reports trouble by throwing. Arguments are
 * checked first, then the handle is resolved through the object table, and the caller's outputs
 * are written last. The table holds volumes weakly, so it is the volume manager that keeps a
 * mounted volume alive between calls.
 */
#include "ZentSDK/API/_ZentSDKVolumeAPI.h"

#include "ZentSDK/API/_ZentSDKUtilsAPI.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/Volume/FileStructureManager.h"
#include "ZentSDK/Volume/VolumeManager.h"

#include <string>

namespace ZENTCORE {

namespace {

// Takes the caller's file and line, so a failed check is located in the body that called it and
// not here.
void checkFrame(object_map const* map, std::shared_ptr<VolumeManager> const& disks, char const* file,
                unsigned long line)
{
    assertionCheck(file, line, map != nullptr, SDKError::InvalidParameter, "null object map");
    assertionCheck(file, line, disks != nullptr, SDKError::InvalidParameter, "null volume manager");
}

} // namespace

std::int32_t _ZENT_CreateVolume(object_map* map, std::shared_ptr<VolumeManager> const& disks, wchar_t const* path,
                                 unsigned int mode)
{
    return callBody(Failure::Handle, [&] {
        checkFrame(map, disks, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, path != nullptr, SDKError::InvalidParameter, "null volume path");
        assertionCheck(__FILE__, __LINE__, path[0] != L'\0', SDKError::InvalidParameter, "invalid volume path");
        // The low three bits alone choose the naming: a mode of 0x9 gives 1. Higher bits pass this
        // check unexamined and reach CreateVolume with the whole value.
        unsigned int const naming = mode & 7u;
        assertionCheck(__FILE__, __LINE__, naming == _ZENT_NAMING_CANONICAL || naming == _ZENT_NAMING_ARBITRARY, SDKError::InvalidParameter,
                       "invalid naming mode");
        std::shared_ptr<FileStructureManager> volume = disks->CreateVolume(std::wstring(path), mode);
        try {
            return map->insert(volume);
        } catch (...) {
            // No handle: nothing may stay mounted.
            disks->CloseVolume(volume);
            throw;
        }
    });
}

int _ZENT_CloseVolume(object_map* map, std::shared_ptr<VolumeManager> const& disks, std::int32_t volume)
{
    return callBody(Failure::Truth, [&] {
        checkFrame(map, disks, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, volume != -1, SDKError::InvalidParameter, InvalidVolumeHandle);
        closeHandle<FileStructureManager>(*map, volume, InvalidVolumeHandle, __FILE__, __LINE__,
                                          [](auto& mounted) { mounted->Close(); });
        return _ZENT_SUCCESS;
    });
}

int _ZENT_GetVolumeLabel(object_map* map, std::shared_ptr<VolumeManager> const& disks, std::int32_t volume,
                         wchar_t* buffer, unsigned int size, unsigned int* needed)
{
    return callBody(Failure::Truth, [&] {
        checkFrame(map, disks, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, volume != -1, SDKError::InvalidParameter, InvalidVolumeHandle);
        // Size 0 with a null buffer is allowed, so a caller can ask for the needed length first
        // and call again with enough room.
        assertionCheck(__FILE__, __LINE__, size == 0 || buffer != nullptr, SDKError::InvalidParameter, "invalid buffer");
        // Read into a local string first: a bad handle or a failing read leaves the caller's
        // buffer untouched.
        std::wstring label;
        findObject<FileStructureManager>(*map, volume, InvalidVolumeHandle, __FILE__, __LINE__)->GetVolumeLabel(label);
        copyToBuffer(label, buffer, size, needed);
        return _ZENT_SUCCESS;
    });
}

int _ZENT_GetVolumeCapacity(object_map* map, std::shared_ptr<VolumeManager> const& disks, std::int32_t volume,
                            std::uint64_t* first, std::uint64_t* second)
{
    return callBody(Failure::Truth, [&] {
        checkFrame(map, disks, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, volume != -1, SDKError::InvalidParameter, InvalidVolumeHandle);
        // Filled locally, so a failure changes neither output. Either pointer may be null when the
        // caller wants one figure only.
        std::uint64_t total = 0;
        std::uint64_t free = 0;
        findObject<FileStructureManager>(*map, volume, InvalidVolumeHandle, __FILE__, __LINE__)
            ->GetVolumeCapacity(total, free);
        if (first != nullptr)
            *first = total;
        if (second != nullptr)
            *second = free;
        return _ZENT_SUCCESS;
    });
}

} // namespace ZENTCORE
