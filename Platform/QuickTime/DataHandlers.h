// Data handlers: components of type 'dhlr' that reach a kind of data
// reference (their subtype is the reference type). This layer brings the
// file data handler ('alis') and the handle data handler ('hndl', whose
// reference holds a handle the caller keeps), as far as writers need them:
// point one at its reference, create the file, open it for writing, write
// at 64-bit offsets (synchronously: a completion routine, when given, is
// called before the call returns), set the data's size, close it. Reading
// through data handlers comes with the players' data handlers.
#pragma once

#include "QuickTime/Components.h"

namespace QuickTime {

using DataHandler = ComponentInstance;
inline constexpr OSType DataHandlerType = fourCC("dhlr");

using wide = SInt64;
using DataHCompletionProcPtr = void (*)(Ptr request, long refcon, OSErr err);
using DataHCompletionUPP = DataHCompletionProcPtr;

enum : SInt16 {
    kDataHOpenForWriteSelect = 5,
    kDataHCloseForWriteSelect = 6,
    kDataHSetDataRefSelect = 10,
    kDataHCreateFileSelect = 16,
    kDataHSetFileSize64Select = 50,
    kDataHWrite64Select = 66,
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

} // namespace QuickTime
