/*
 * Keeps a tree of atoms as one flat list and runs the actions it describes on a movie. A caller
 * makes a container, inserts each parent before its children, since a child names its parent by
 * the number the insert handed back, and finally disposes of the container. Running the actions
 * only reads the list; what it needs from the movie is the observer table, which it reads under
 * observersLock.
 */
#include "QuickTime/WiredActions.h"

#include "QuickTime/Bytes.h"
#include "QuickTime/Model.h"

#include <new>

namespace QuickTime {

struct QTAtomContainerRecord {
    struct Atom {
        QTAtom parent;
        QTAtomType type;
        QTAtomID id;
        detail::Bytes data;
    };
    // Atom n is atoms[n - 1].
    std::vector<Atom> atoms;
};

OSErr QTNewAtomContainer(QTAtomContainer* atomData)
{
    if (atomData == nullptr)
        return paramErr;
    *atomData = new (std::nothrow) QTAtomContainerRecord;
    return *atomData == nullptr ? memFullErr : noErr;
}

OSErr QTInsertChild(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id, short,
                    long dataSize, void const* data, QTAtom* newAtom)
{
    // Valid parents run from 0, the container itself, to the current atom count: with two atoms
    // stored, 0, 1 and 2 pass and 3 is refused.
    if (container == nullptr || parentAtom < 0 || static_cast<std::size_t>(parentAtom) > container->atoms.size() ||
        dataSize < 0 || (data == nullptr && dataSize > 0))
        return paramErr;
    auto const* bytes = static_cast<std::uint8_t const*>(data);
    container->atoms.push_back({parentAtom, atomType, id, detail::Bytes(bytes, bytes + dataSize)});
    if (newAtom != nullptr)
        *newAtom = static_cast<QTAtom>(container->atoms.size());
    return noErr;
}

OSErr QTDisposeAtomContainer(QTAtomContainer atomData)
{
    if (atomData == nullptr)
        return paramErr;
    delete atomData;
    return noErr;
}

ComponentResult MovieExecuteWiredActions(Movie movie, long, QTAtomContainer actions)
{
    if (movie == nullptr)
        return invalidMovie;
    if (actions == nullptr)
        return paramErr;
    auto const& atoms = actions->atoms;
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        if (atoms[a].parent != kParentAtomIsContainer || atoms[a].type != kAction)
            continue;
        for (auto const& child : atoms) {
            // The action at index 0 is atom 1, so its children carry parent 1. The size is tested
            // before the value is loaded, because loading four bytes from shorter data would read
            // past its end.
            if (child.parent != static_cast<QTAtom>(a + 1) || child.type != kWhichAction || child.data.size() != 4)
                continue;
            if (detail::loadBE32(child.data.data()) != kActionMovieChanged)
                continue;
            // Observers run outside the lock, so that one may add or remove
            // observers.
            std::vector<std::function<void(MovieRecord*)>> observers;
            {
                std::lock_guard<std::mutex> lock(movie->observersLock);
                for (auto const& entry : movie->observers)
                    observers.push_back(entry.second);
            }
            for (auto const& observer : observers)
                observer(movie);
        }
    }
    return noErr;
}

} // namespace QuickTime
