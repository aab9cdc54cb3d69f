#include "ZentSDK/API/_ZentSDKMiscAPI.h"

#include "ZentSDK/API/_ZentSDKFileAPI.h"
#include "ZentSDK/API/_ZentSDKUtilsAPI.h"
#include "ZentSDK/SDKCommon/GenericReaderWriter.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/ZentIdentity.h"

namespace ZENTCORE {

int _ZENT_GetVersion(object_map*, wchar_t* buffer, unsigned int size, unsigned int* needed)
{
    copyToBuffer(Identity::libraryVersionText(), buffer, size, needed);
    return _ZENT_SUCCESS;
}

int _ZENT_GetSdkMode(object_map* map, void*)
{
    _ZENT_SetLastError(map, SDKError::NotImplemented);
    return _ZENT_FAILURE;
}

int _ZENT_SetSdkMode(object_map* map, void*)
{
    _ZENT_SetLastError(map, SDKError::NotImplemented);
    return _ZENT_FAILURE;
}

// Refused like every other unsupported call, so that the caller does not
// read the last error of an earlier call.
int _ZENT_SetFileSize(object_map*, std::int32_t, long long)
{
    return callBody(Failure::Truth, []() -> std::int32_t {
        throw SDKException(__FILE__, __LINE__, SDKError::NotSupported, std::string("SetFileSize"));
    });
}

// The buffer is checked before the handle table, so a null buffer with a
// size is reported even for handle -1.
int _ZENT_GetClipId(object_map* map, std::int32_t file, wchar_t* buffer, unsigned int size, unsigned int* needed)
{
    return callBody(Failure::Truth, [&] {
        assertionCheck(__FILE__, __LINE__, size == 0 || buffer != nullptr, SDKError::InvalidParameter, "null clipid buffer specified");
        assertionCheck(__FILE__, __LINE__, map != nullptr, SDKError::InvalidParameter, "null object map");
        assertionCheck(__FILE__, __LINE__, file != -1, SDKError::InvalidParameter, "invalid handle");
        std::wstring const id =
            callLocked(findObject<GenericReaderWriter>(*map, file, "invalid reader writer", __FILE__, __LINE__),
                       [](auto& f) { return f.GetClipId(); });
        copyToBuffer(id, buffer, size, needed);
        return _ZENT_SUCCESS;
    });
}

} // namespace ZENTCORE
