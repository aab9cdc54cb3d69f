// Writing a movie into a file.
#pragma once

#include "QuickTime/Movies.h"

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

} // namespace QuickTime
