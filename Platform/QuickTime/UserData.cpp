/*
 * Edits a movie's lists of typed user data, adds keyed metadata items, and writes a user data list
 * into a timecode description. Input handles are copied into byte vectors, so the lists keep no
 * reference to the caller's handle. A list comes either from NewUserData, and is then the caller's
 * to dispose of, or from inside a movie, and both kinds are filled by the same add calls.
 * TCSetSourceRef then reads such a list and serializes it behind the description's fixed record.
 * The user data calls also record their status through setMoviesError, while the metadata and
 * timecode calls only return it.
 */
#include "QuickTime/UserData.h"

#include "QuickTime/Environment.h"
#include "QuickTime/Model.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace QuickTime {

using detail::Bytes;
using detail::setMoviesError;

// Shares ownership of the movie's store, so the store outlives the movie for as long as a
// reference is held.
struct QTMetaDataRecord {
    std::shared_ptr<detail::MetaDataStore> store;
};

namespace {
// Dereferences the handle unchecked, so callers must reject null first.
Bytes handleBytes(Handle handle)
{
    auto const* begin = reinterpret_cast<std::uint8_t const*>(*handle);
    return Bytes(begin, begin + GetHandleSize(handle));
}
} // namespace

OSErr NewUserData(UserData* theUserData)
{
    if (theUserData == nullptr)
        return setMoviesError(paramErr);
    *theUserData = new (std::nothrow) UserDataRecord;
    return setMoviesError(*theUserData == nullptr ? memFullErr : noErr);
}

OSErr DisposeUserData(UserData theUserData)
{
    if (theUserData == nullptr)
        return setMoviesError(paramErr);
    // Only lists from NewUserData may come here: the pointer GetMovieUserData returns addresses a
    // member of the movie, not a separate allocation.
    delete theUserData;
    return setMoviesError(noErr);
}

UserData GetMovieUserData(Movie movie)
{
    if (movie == nullptr) {
        setMoviesError(invalidMovie);
        return nullptr;
    }
    setMoviesError(noErr);
    return &movie->userData;
}

OSErr AddUserData(UserData theUserData, Handle data, OSType udType)
{
    if (theUserData == nullptr || data == nullptr)
        return setMoviesError(paramErr);
    detail::UserDataItem item;
    item.type = udType;
    item.data = handleBytes(data);
    theUserData->items.push_back(std::move(item));
    return setMoviesError(noErr);
}

OSErr AddUserDataText(UserData theUserData, Handle data, OSType udType, long index, short itlRegionTag)
{
    // The text length is later written as a 2-byte count, hence the 0xFFFF limit.
    if (theUserData == nullptr || data == nullptr || index < 1 || GetHandleSize(data) > 0xFFFF)
        return setMoviesError(paramErr);
    long seen = 0;
    detail::UserDataItem* target = nullptr;
    // The type test comes first, so `seen` advances only on matching items and ends as their count
    // when the index isn't reached.
    for (detail::UserDataItem& item : theUserData->items)
        if (item.type == udType && ++seen == index) {
            target = &item;
            break;
        }
    if (target == nullptr) {
        // Items can't be skipped: with two of this type present, index 3 appends a new one and
        // index 4 fails.
        if (index != seen + 1)
            return setMoviesError(userDataItemNotFound);
        theUserData->items.push_back(detail::UserDataItem{udType, true, {}, {}});
        target = &theUserData->items.back();
    }
    if (!target->isText)
        return setMoviesError(paramErr);
    // The region stands for the text's language code.
    detail::UserDataText text{itlRegionTag, handleBytes(data)};
    auto const same = std::find_if(target->texts.begin(), target->texts.end(),
                                   [&](detail::UserDataText const& t) { return t.language == text.language; });
    if (same != target->texts.end())
        *same = std::move(text);
    else
        target->texts.push_back(std::move(text));
    return setMoviesError(noErr);
}

short CountUserDataType(UserData theUserData, OSType udType)
{
    if (theUserData == nullptr) {
        setMoviesError(paramErr);
        return 0;
    }
    setMoviesError(noErr);
    return static_cast<short>(std::count_if(theUserData->items.begin(), theUserData->items.end(),
                                            [udType](auto const& item) { return udType == 0 || item.type == udType; }));
}

OSStatus QTCopyMovieMetaData(Movie movie, QTMetaDataRef* outMetaData)
{
    if (movie == nullptr)
        return invalidMovie;
    if (outMetaData == nullptr)
        return paramErr;
    *outMetaData = new (std::nothrow) QTMetaDataRecord{movie->metaData};
    return *outMetaData == nullptr ? memFullErr : noErr;
}

OSStatus QTMetaDataAddItem(QTMetaDataRef metaData, QTMetaDataStorageFormat storageFormat,
                           QTMetaDataKeyFormat keyFormat, UInt8 const* key, ByteCount keySize, UInt8 const* value,
                           ByteCount valueSize, UInt32 dataType, QTMetaDataItem* outItem)
{
    if (metaData == nullptr || key == nullptr || keySize == 0 || (value == nullptr && valueSize > 0) ||
        keySize > 0xFFFFFF00 || valueSize > 0xFFFFFF00)
        return paramErr;
    if (storageFormat != kQTMetaDataStorageFormatQuickTime || keyFormat != kQTMetaDataKeyFormatQuickTime)
        return kQTMetaDataInvalidMetaDataErr;
    detail::MetaDataStore& store = *metaData->store;
    std::lock_guard<std::mutex> lock(store.lock);
    Bytes const keyBytes(key, key + keySize);
    auto found = std::find(store.keys.begin(), store.keys.end(), keyBytes);
    if (found == store.keys.end()) {
        store.keys.push_back(keyBytes);
        // push_back may reallocate the vector and invalidate `found`, so it is taken again.
        found = store.keys.end() - 1;
    }
    // Key numbers start at 1: an item under the first stored key gets 1. The item number handed
    // back is likewise one-based, being the count after the insertion.
    store.items.push_back(detail::MetaDataItem{static_cast<std::uint32_t>(found - store.keys.begin() + 1), dataType, 0,
                                               Bytes(value, value + valueSize)});
    if (outItem != nullptr)
        *outItem = store.items.size();
    return noErr;
}

OSStatus QTMetaDataRelease(QTMetaDataRef metaData)
{
    // Drops this reference only; the items stay with the movie. Null is accepted, since deleting
    // it does nothing.
    delete metaData;
    return noErr;
}

ComponentResult TCSetSourceRef(MediaHandler mh, TimeCodeDescriptionHandle tcdH, UserData srefData)
{
    if (mh == nullptr || mh->media == nullptr)
        return invalidHandler;
    if (mh->media->type != TimeCodeMediaType || tcdH == nullptr)
        return paramErr;
    Bytes const bytes = detail::descriptionBytes(reinterpret_cast<SampleDescriptionHandle>(tcdH));
    if (detail::checkDescription(detail::DescriptionKind::TimeCode, bytes) != noErr)
        return paramErr;
    // The record keeps its 4-byte source reference placeholder; the list
    // follows it as atoms in file form.
    Bytes updated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(detail::recordSize(
                                                     detail::DescriptionKind::TimeCode, bytes)));
    // Cutting back to the fixed record discards the previous source reference, so repeated calls
    // replace it rather than pile up.
    updated.resize(sizeof(TimeCodeDescription), 0);
    if (srefData != nullptr) {
        for (detail::UserDataItem const& item : srefData->items) {
            Bytes payload;
            if (item.isText) {
                for (detail::UserDataText const& text : item.texts) {
                    // Each text is preceded by its length and language, 2 bytes apiece.
                    detail::appendBE(payload, text.text.size(), 2);
                    detail::appendBE(payload, static_cast<std::uint16_t>(text.language), 2);
                    detail::appendBytes(payload, text.text);
                }
            } else {
                payload = item.data;
            }
            // The size counts its own 8-byte header: a single 4-byte text makes an 8-byte payload
            // and a 16-byte atom.
            detail::appendBE(updated, payload.size() + 8, 4);
            detail::appendBE(updated, item.type, 4);
            detail::appendBytes(updated, payload);
        }
    }
    // The description's leading size field is in native byte order, unlike the atoms, and must
    // cover them too.
    detail::storeNative<SInt32>(updated.data(), static_cast<SInt32>(updated.size()));
    Handle const handle = reinterpret_cast<Handle>(tcdH);
    SetHandleSize(handle, static_cast<Size>(updated.size()));
    if (MemError() != noErr)
        return MemError();
    // Resizing can move the block, so the handle is dereferenced only now. The new bytes were
    // built apart, so a failed resize returns before any are copied in.
    std::memcpy(*handle, updated.data(), updated.size());
    return noErr;
}

} // namespace QuickTime
