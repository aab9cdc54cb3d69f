// User data (classic items: 4-byte values, international text), QuickTime
// metadata items ('mdta' keys with UTF-8 values) and the source reference of
// a timecode description.
#pragma once

#include "QuickTime/Descriptions.h"
#include "QuickTime/Movies.h"

namespace QuickTime {

struct UserDataRecord;
using UserData = UserDataRecord*;

OSErr NewUserData(UserData* theUserData);
OSErr DisposeUserData(UserData theUserData);
// The movie's own list; it lives as long as the movie.
UserData GetMovieUserData(Movie movie);
// An item of the type holding the handle's bytes, after the others.
OSErr AddUserData(UserData theUserData, Handle data, OSType udType);
// Text in the `index`-th item of the type (a new item when there is none):
// one text per region, a second one of the same region replacing the first.
OSErr AddUserDataText(UserData theUserData, Handle data, OSType udType, long index, short itlRegionTag);
// The number of items of a type (0 for any type: of all items).
short CountUserDataType(UserData theUserData, OSType udType);

struct QTMetaDataRecord;
using QTMetaDataRef = QTMetaDataRecord*;
using QTMetaDataItem = UInt64;
using QTMetaDataStorageFormat = OSType;
using QTMetaDataKeyFormat = OSType;
inline constexpr QTMetaDataStorageFormat kQTMetaDataStorageFormatQuickTime = fourCC("mdta");
inline constexpr QTMetaDataKeyFormat kQTMetaDataKeyFormatQuickTime = fourCC("mdta");
inline constexpr UInt32 kQTMetaDataTypeUTF8 = 1;

// A reference to the movie's metadata; items added through it belong to the
// movie. Release it when done.
OSStatus QTCopyMovieMetaData(Movie movie, QTMetaDataRef* outMetaData);
// Adds an item under the key ('mdta' storage and key format only; the key
// is kept once, items in the order added).
OSStatus QTMetaDataAddItem(QTMetaDataRef metaData, QTMetaDataStorageFormat storageFormat,
                           QTMetaDataKeyFormat keyFormat, UInt8 const* key, ByteCount keySize, UInt8 const* value,
                           ByteCount valueSize, UInt32 dataType, QTMetaDataItem* outItem);
OSStatus QTMetaDataRelease(QTMetaDataRef metaData);

// The user data list (one 'name' text item: the reel name) becomes the
// timecode description's source reference, written after the definition;
// a null list removes it. The handler must be a timecode media's.
ComponentResult TCSetSourceRef(MediaHandler mh, TimeCodeDescriptionHandle tcdH, UserData srefData);

} // namespace QuickTime
