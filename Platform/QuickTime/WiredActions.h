// Atom containers of wired actions, and running them on a movie. The one
// action this layer acts on is "movie changed" (1037): it tells the movie's
// movie-changed observers (AddMovieChangedObserver).
#pragma once

#include "QuickTime/Movies.h"

namespace QuickTime {

struct QTAtomContainerRecord;
using QTAtomContainer = QTAtomContainerRecord*;
using QTAtom = long;
using QTAtomType = long;
using QTAtomID = long;

inline constexpr QTAtom kParentAtomIsContainer = 0;
inline constexpr QTAtomType kAction = static_cast<QTAtomType>(fourCC("actn"));
inline constexpr QTAtomType kWhichAction = static_cast<QTAtomType>(fourCC("whic"));
inline constexpr long kActionMovieChanged = 1037;

OSErr QTNewAtomContainer(QTAtomContainer* atomData);
// A child of the parent (kParentAtomIsContainer for the top level) holding a
// copy of the data; the new atom for further children.
OSErr QTInsertChild(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id, short index,
                    long dataSize, void const* data, QTAtom* newAtom);
OSErr QTDisposeAtomContainer(QTAtomContainer atomData);
// Runs the top-level 'actn' atoms: each names its action in a 'whic' child
// (4 bytes, big-endian). Actions other than movie changed do nothing.
ComponentResult MovieExecuteWiredActions(Movie movie, long flags, QTAtomContainer actions);

} // namespace QuickTime
