// Reading a movie from a file and writing a movie into a file.
#pragma once

#include "QuickTime/DataHandlers.h"
#include "QuickTime/Movies.h"

#include <functional>

namespace QuickTime {

// Writes the movie atom at a byte offset of an open file (a file descriptor
// standing for the platform's file reference number), preceded by an 'mdat'
// atom with the sample bytes the movie keeps in memory (those added through
// handle references); bytes before the offset stay as they are and the file
// is not cut after what was written. Data references are written for the
// file: an alias to the file itself, a handle reference and a self
// reference as a self reference; an alias to another file with its levels
// relative to this file. maxSize (0: no limit) bounds what may be written.
// Statuses: invalidMovie, paramErr, maxSizeToGrowTooSmall, badDataRefIndex
// (a sample whose description names no data reference), paramErr for a
// value that does not fit its field in the file (a sample over 4 GiB, more
// than 2^32 - 1 samples), dskFulErr or ioErr for a failed write.
OSErr PutMovieIntoDataFork64(Movie movie, long fRefNum, SInt64 offset, unsigned long maxSize);

// How far a long write has come, from 0 to 1, told at its start, now and
// then as it goes and at its end; answering false stops it.
using MovieWriteProgress = std::function<bool(double fraction)>;

// A new movie file from offset 0 of an open, empty file. Flattened, it is
// self-contained: an 'mdat' atom with a copy of every sample of every media,
// wherever it lies (memory, the movie's own file, other files), the tracks'
// chunks in time order, then the movie atom with self references only.
// Otherwise the movie atom alone (after the samples held in memory), whose
// references point at the samples where they lie, as PutMovieIntoDataFork64
// writes it. Statuses: those of PutMovieIntoDataFork64, those of reading a
// sample (couldNotResolveDataRef, readErr), userCanceledErr when the
// progress stopped it; what was written then stays in the file.
OSErr WriteMovieFile(Movie movie, long fRefNum, bool flatten, MovieWriteProgress const& progress);

// The movie of the file an alias reference ('alis') names: its movie atom,
// before or after the media data, with the file's own samples behind an
// alias to the file and every other alias resolved as other readers
// resolve it (relative to the movie by its levels, then by its absolute
// path), but never opened: a reference that names no file that exists opens
// as unresolved (GetMediaDataRef's dataRefWasNotResolved), and asking for
// its samples' bytes fails. newMovieActive makes the movie active; nobody
// is ever asked about unresolved references, whatever the flags.
// Statuses: invalidDataRef for another reference type,
// couldNotResolveDataRef for a damaged alias, fnfErr and the other file
// errors, noMovieFound for a file without a movie atom (a compressed movie
// atom counts as none), badPublicMovieAtom for a damaged one. `id` (which
// may be null) is set to 0.
OSErr NewMovieFromDataRef(Movie* theMovie, short flags, short* id, Handle dataRef, OSType dataRefType);

} // namespace QuickTime

namespace QuickTime {

using ScriptCode = short;
inline constexpr ScriptCode smSystemScript = -1;

enum : long {
    createMovieFileDeleteCurFile = 1L << 31,
};

// An empty movie over a new file: the file data handler of the reference
// type ('alis') makes the file exist (emptied with
// createMovieFileDeleteCurFile) and is opened for writing; the handler goes
// to the caller, who closes it (null: it is closed here). newMovieActive
// in the flags makes the movie active. cantFindHandler for a reference type
// without a data handler, else the failing step's status.
OSErr CreateMovieStorage(Handle dataRef, OSType dataRefType, OSType creator, ScriptCode scriptTag,
                         long createMovieFileFlags, DataHandler* outDataHandler, Movie* newmovie);

enum : long {
    kDataHCanRead = 1L << 0,
    kDataHCanWrite = 1L << 3,
};

// The storage a reference names, through its type's data handler, which
// goes to the caller (CloseMovieStorage); opened for writing with
// kDataHCanWrite in the flags. cantFindHandler for a reference type without
// a data handler, paramErr for missing arguments, else the failing step's
// status.
OSErr OpenMovieStorage(Handle dataRef, OSType dataRefType, long flags, DataHandler* outDataHandler);
// Replaces what the storage holds by the movie as a movie file holds it:
// its movie atom, after an 'mdat' atom of the samples the movie keeps in
// memory when there are any. For a handle reference the handle then holds
// exactly those bytes. References to files stay absolute.
OSErr UpdateMovieInStorage(Movie movie, DataHandler dh);
OSErr CloseMovieStorage(DataHandler dh);

} // namespace QuickTime
