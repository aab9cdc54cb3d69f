#!/bin/sh
# The library exports its interface under the plain names a C program links
# against, and the drive utilities under their C++ (decorated) names only.
set -u
library=$1
symbols=$(nm -D --defined-only "$library") || exit 1
status=0
for name in _ZENT_CreateVolume _ZENT_CloseVolume _ZENT_GetVolumeLabel _ZENT_GetVolumeCapacity \
    _ZENT_GetVersion _ZENT_GetSdkMode _ZENT_SetSdkMode _ZENT_SetFileSize _ZENT_GetLastError \
    _ZENT_GetLastErrorWithMessage _ZENT_SetLastError _ZENT_SetLastErrorWithMessage \
    _ZENT_CreateFile _ZENT_CloseHandle _ZENT_ReadFile _ZENT_WriteFile _ZENT_SetFilePointer _ZENT_GetFileSize \
    _ZENT_GetFileType _ZENT_GetDrelPath _ZENT_GetClipId _ZENT_FindFirstFile _ZENT_FindNextFile _ZENT_FindClose \
    _ZENT_GetFileAttributes _ZENT_SetFileAttributes _ZENT_CreateDirectory _ZENT_RemoveDirectory _ZENT_DeleteFile \
    _ZENT_MoveFile _ZENT_ReplaceFile; do
  if ! printf '%s\n' "$symbols" | grep -q " T $name\$"; then
    echo "not exported: $name"
    status=1
  fi
done
for name in _ZENTUTIL_CheckVolume _ZENTUTIL_GetGlimmerDiscDrives _ZENTUTIL_IsGlimmerDiscDrive; do
  if ! printf '%s\n' "$symbols" | grep -Eq " T _Z[0-9]+${name}[A-Za-z]"; then
    echo "not exported with its parameter types: $name"
    status=1
  fi
  if printf '%s\n' "$symbols" | grep -q " T $name\$"; then
    echo "exported under its plain name: $name"
    status=1
  fi
done
# The check of a name's characters, under its C++ name in its namespace.
if ! printf '%s\n' "$symbols" | grep -q " T _ZN8ZENTCORE3VFS18validateCharacters"; then
  echo "not exported: ZENTCORE::VFS::validateCharacters"
  status=1
fi
exit $status
