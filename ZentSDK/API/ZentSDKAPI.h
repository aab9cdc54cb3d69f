/* The library's exported interface, in C: mount a disc folder as a read-only
 * volume, open, read and search its files, and read the calling thread's
 * last error. Handles and error codes are signed 32-bit numbers; sizes and
 * positions signed 64-bit; texts zero-terminated wide strings.
 *
 * Every failure records an error code and a message for the calling thread
 * (and echoes them on standard error as "Zent Error: <message> (<code>)");
 * a success leaves the last error as it was. Texts are returned into a
 * caller's buffer of `size` characters: `needed` (when not null) receives the
 * text's length plus one, and the text is copied cut to size - 1 characters
 * and terminated; a null buffer or size 0 copies nothing. */
#ifndef ZENTSDK_API_ZENTSDKAPI_H
#define ZENTSDK_API_ZENTSDKAPI_H

#include "ZentSDK/API/ZentTypes.h"

#define ZENT_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Volumes. mode: naming mode | data-item mode. */
ZENT_API int32_t _ZENT_CreateVolume(const wchar_t* path, unsigned int mode);
ZENT_API int _ZENT_CloseVolume(int32_t volume);
ZENT_API int _ZENT_GetVolumeLabel(int32_t volume, wchar_t* buffer, unsigned int size, unsigned int* needed);
ZENT_API int _ZENT_GetVolumeCapacity(int32_t volume, uint64_t* first, uint64_t* second);

/* Files. */
ZENT_API int32_t _ZENT_CreateFile(int32_t volume, const wchar_t* name, unsigned int desiredAccess,
                                  unsigned int shareMode, void* security, unsigned int creationDisposition,
                                  unsigned int flagsAndAttributes, void* templateFile);
ZENT_API int _ZENT_CloseHandle(int32_t file);
ZENT_API int _ZENT_ReadFile(int32_t file, void* buffer, unsigned int count, unsigned int* read);
ZENT_API int _ZENT_WriteFile(int32_t file, const void* buffer, unsigned int count, unsigned int* written);
/* Up to count bytes from the position to the descriptor output (what
   _ZENT_ReadFile would read); into a pipe a clip file's stored pictures are
   moved by the kernel, never copied through memory. sent: the count
   written. */
ZENT_API int _ZENT_SendFile(int32_t file, int output, unsigned int count, unsigned int* sent);
ZENT_API int _ZENT_SetFilePointer(int32_t file, long long distance, long long* newPosition, _ZENT_WHENCE whence);
ZENT_API int _ZENT_GetFileSize(int32_t file, long long* size);
ZENT_API int _ZENT_GetFileType(int32_t file, unsigned int* type);
ZENT_API int _ZENT_GetDrelPath(int32_t volume, const wchar_t* path, wchar_t* buffer, unsigned int size,
                               unsigned int* needed);
ZENT_API int _ZENT_GetClipId(int32_t file, wchar_t* buffer, unsigned int size, unsigned int* needed);
/* Not supported: returns _ZENT_FAILURE with the last error -6. */
ZENT_API int _ZENT_SetFileSize(int32_t file, long long size);

/* Searches, attributes and modifications (the volumes are read-only). */
ZENT_API int32_t _ZENT_FindFirstFile(int32_t volume, const wchar_t* pattern, _ZENT_FIND_DATA* data);
ZENT_API int _ZENT_FindNextFile(int32_t find, _ZENT_FIND_DATA* data);
ZENT_API int _ZENT_FindClose(int32_t find);
ZENT_API int _ZENT_GetFileAttributes(int32_t volume, const wchar_t* name, unsigned int* attributes);
ZENT_API int _ZENT_SetFileAttributes(int32_t volume, const wchar_t* name, unsigned int attributes);
ZENT_API int _ZENT_CreateDirectory(int32_t volume, const wchar_t* path, void* security);
ZENT_API int _ZENT_RemoveDirectory(int32_t volume, const wchar_t* path);
ZENT_API int _ZENT_DeleteFile(int32_t volume, const wchar_t* name);
ZENT_API int _ZENT_MoveFile(int32_t volume, const wchar_t* existingName, const wchar_t* newName);
ZENT_API int _ZENT_ReplaceFile(int32_t volume, const wchar_t* replacedName, const wchar_t* replacementName,
                               const wchar_t* backupName, unsigned int flags, void* exclude, void* reserved);

/* Not implemented: each returns 0 with the last error -9999. */
ZENT_API int _ZENT_GetSdkMode(void* mode);
ZENT_API int _ZENT_SetSdkMode(void* mode);

/* "Vorn ZentSDK 1.00"; always returns -1 and leaves the last error. */
ZENT_API int _ZENT_GetVersion(wchar_t* buffer, unsigned int size, unsigned int* needed);

/* The calling thread's last error: 0 and "No error" until it records one. */
ZENT_API int32_t _ZENT_GetLastError(void);
ZENT_API int32_t _ZENT_GetLastErrorWithMessage(wchar_t* buffer, unsigned int size, unsigned int* needed);
/* Records the code with "No error" for 0 and an empty message otherwise. */
ZENT_API void _ZENT_SetLastError(int32_t code);
/* A null message is recorded as an empty one. */
ZENT_API void _ZENT_SetLastErrorWithMessage(int32_t code, const wchar_t* message);

#ifdef __cplusplus
}
#endif

#endif
