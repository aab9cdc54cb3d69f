// Data handlers: components of type 'dhlr' that reach a kind of data
// reference (their subtype is the reference type). This layer brings the
// file data handler ('alis') and the handle data handler ('hndl', whose
// reference holds a handle the caller keeps), as far as writers need them:
// point one at its reference, create the file, open it for writing, write
// at 64-bit offsets (synchronously: a completion routine, when given, is
// called before the call returns), set the data's size, close it; and
// readers: open for read, schedule reads at 32- or 64-bit offsets (the file
// data handler reads synchronously, so nothing is ever outstanding), ask
// the size, pass playback hints, idle. Component data handlers (the
// virtual-clip one) serve the same calls through their own entry.
#pragma once

#include "QuickTime/Components.h"
#include "QuickTime/IdleManager.h"

namespace QuickTime {

using DataHandler = ComponentInstance;
inline constexpr OSType DataHandlerType = fourCC("dhlr");

using wide = SInt64;
using DataHCompletionProcPtr = void (*)(Ptr request, long refcon, OSErr err);
using DataHCompletionUPP = DataHCompletionProcPtr;

// When the caller needs a scheduled read; given, it asks for a completion
// routine call (readers that pass none get no call).
struct DataHScheduleRecord {
    TimeRecord timeNeededBy;
    long extendedID;
    long extendedVers;
    Fixed priority;
};
using DataHSchedulePtr = DataHScheduleRecord*;
struct DataHVolumeListRecord;
using DataHVolumeList = DataHVolumeListRecord**;
struct TimeBaseRecord;
using TimeBase = TimeBaseRecord*;

enum : SInt16 {
    kDataHOpenForWriteSelect = 5,
    kDataHCloseForWriteSelect = 6,
    kDataHOpenForReadSelect = 8,
    kDataHCloseForReadSelect = 9,
    kDataHSetDataRefSelect = 10,
    kDataHGetDataRefSelect = 11,
    kDataHCompareDataRefSelect = 12,
    kDataHTaskSelect = 13,
    kDataHScheduleDataSelect = 14,
    kDataHFinishDataSelect = 15,
    kDataHCreateFileSelect = 16,
    kDataHGetFileSizeSelect = 18,
    kDataHCanUseDataRefSelect = 19,
    kDataHGetVolumeListSelect = 20,
    kDataHGetAvailableFileSizeSelect = 38,
    kDataHSetTimeBaseSelect = 44,
    kDataHGetInfoFlagsSelect = 45,
    kDataHScheduleData64Select = 46,
    kDataHGetFileSize64Select = 48,
    kDataHSetFileSize64Select = 50,
    kDataHGetFileSizeAsyncSelect = 58,
    kDataHWrite64Select = 66,
    kDataHSetIdleManagerSelect = 68,
    kDataHGetAvailableFileSize64Select = 78,
    kDataHPlaybackHintsSelect = 259,
    kDataHPlaybackHints64Select = 270,
};

// The alias names the file (which need not exist yet); couldNotResolveDataRef
// for a damaged alias or a handle reference that does not hold one handle.
ComponentResult DataHSetDataRef(DataHandler dh, Handle dataRef);
// Makes the file exist, empty when `deleteExisting` and it existed; an
// existing file is otherwise kept as it is. The creator code has no place
// on this system's files and is ignored. A handle always exists (emptied
// when `deleteExisting`).
ComponentResult DataHCreateFile(DataHandler dh, OSType creator, Boolean deleteExisting);
ComponentResult DataHOpenForWrite(DataHandler dh);
ComponentResult DataHCloseForWrite(DataHandler dh);
// Writes all `size` bytes at the offset: dataNotOpenForWrite before
// DataHOpenForWrite, dskFulErr or ioErr when the file takes fewer.
ComponentResult DataHWrite64(DataHandler dh, Ptr data, wide const* offset, long size, DataHCompletionUPP completion,
                             long refCon);
// Cuts or grows (with zero bytes) the data to the size; dataNotOpenForWrite
// before DataHOpenForWrite.
ComponentResult DataHSetFileSize64(DataHandler dh, wide const* fileSize);

// ---- reading ----------------------------------------------------------------------
// dataNoDataRef before a reference; the file's open error (fnfErr, ...)
// when it does not open.
ComponentResult DataHOpenForRead(DataHandler dh);
ComponentResult DataHCloseForRead(DataHandler dh);
// A new handle holding a copy of the reference (the caller disposes of it).
ComponentResult DataHGetDataRef(DataHandler dh, Handle* dataRef);
ComponentResult DataHCompareDataRef(DataHandler dh, Handle dataRef, Boolean* equal);
ComponentResult DataHTask(DataHandler dh);
// Reads `dataSize` bytes at the offset into the buffer. The 32-bit offset
// is unsigned (0x80000000 is 2 GiB). A read that ends past the end of the
// data fills what it got, zeroes the rest and answers eofErr; a failed
// read answers ioErr. A completion routine, with a schedule record, is
// called with the status before the call returns.
ComponentResult DataHScheduleData(DataHandler dh, Ptr placeToPutDataPtr, long fileOffset, long dataSize, long refCon,
                                  DataHSchedulePtr scheduleRec, DataHCompletionUPP completionRtn);
ComponentResult DataHScheduleData64(DataHandler dh, Ptr placeToPutDataPtr, wide const* fileOffset, long dataSize,
                                    long refCon, DataHSchedulePtr scheduleRec, DataHCompletionUPP completionRtn);
ComponentResult DataHFinishData(DataHandler dh, Ptr placeToPutDataPtr, Boolean cancel);
// The 32-bit sizes answer paramErr (writing nothing) for data larger than
// 0x7FFFFFFF bytes, rather than a cut size; the 64-bit ones the whole size.
ComponentResult DataHGetFileSize(DataHandler dh, long* fileSize);
ComponentResult DataHGetAvailableFileSize(DataHandler dh, long* fileSize);
ComponentResult DataHGetFileSize64(DataHandler dh, wide* fileSize);
ComponentResult DataHGetAvailableFileSize64(DataHandler dh, wide* fileSize);
// Stores the size, then calls the routine (when given) with (size pointer,
// refCon, status) before returning.
ComponentResult DataHGetFileSizeAsync(DataHandler dh, wide* fileSize, DataHCompletionUPP completionRtn, long refCon);
// kDataHCanRead (and kDataHCanWrite) in the flags when the handler can use
// the reference; 0 when it cannot.
ComponentResult DataHCanUseDataRef(DataHandler dh, Handle dataRef, long* useFlags);
ComponentResult DataHGetVolumeList(DataHandler dh, DataHVolumeList* volumeList);
ComponentResult DataHSetTimeBase(DataHandler dh, TimeBase tb);
ComponentResult DataHGetInfoFlags(DataHandler dh, UInt32* flags);
ComponentResult DataHSetIdleManager(DataHandler dh, IdleManager im);
ComponentResult DataHPlaybackHints(DataHandler dh, long flags, unsigned long minFileOffset, unsigned long maxFileOffset,
                                   long bytesPerSecond);
ComponentResult DataHPlaybackHints64(DataHandler dh, long flags, wide const* minFileOffset, wide const* maxFileOffset,
                                     long bytesPerSecond);

} // namespace QuickTime
