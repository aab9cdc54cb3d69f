// The placeholders of imports ("InProgress-<item>-<name>" beside a movie's
// final name) outlive a process that is killed while it writes one. Each
// process notes every placeholder it makes in a journal of its own, which it
// holds locked for as long as it runs; the kernel lets go of the lock when
// the process ends, however it ends. The next process of that home removes
// the placeholders of journals nobody holds any more, unless a living
// process's journal names the same path, and then those journals.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace LumoImportPlaceholders {

// The journals' folder; by default "Imports in progress" in the factory
// persistent root (one for every process of the home whatever its settings).
std::string journalFolder();
void setJournalFolder(std::string folder);

// Makes the empty placeholder inside its folder, exclusively and without
// following a link, noted in the journal first: false when the name is taken
// (a placeholder of another request, a link); raises when nothing can be
// made there.
bool make(std::string const& placeholder);
// For tests: called with each placeholder made, on the thread that made it
// (none: no call).
void setMakeObserver(std::function<void(std::string const& placeholder)> observer);
// Notes a placeholder a conversion is about to write at the path.
void note(std::string const& placeholder);

// Whether a placeholder of the final path's name, of any item, is in its
// folder: a name being written by an import that is not done yet.
bool isBeingWritten(std::string const& finalPath);

// The names being written in the folders one scheduling request asks about.
// A request of many imports tries many names in the same few folders, and a
// listing of the folder for each name made its work grow with the cube of
// the imports. Each folder is listed once, on the first question about it;
// the placeholders the request makes, and those containsNow finds, are added
// as they are made or found. Used on one thread.
class BeingWritten {
public:
    // From the request's listing of the folder (made now if there is none).
    bool contains(std::string const& finalPath);
    // From the folder as it is now (isBeingWritten): what another process
    // began after the request's listing counts.
    bool containsNow(std::string const& finalPath);
    // A placeholder this request made.
    void made(std::string const& placeholder);

private:
    std::map<std::string, std::set<std::string>> folders_; // folder: final names
};

// Removes the placeholders whose writers are gone, then their journals;
// answers the paths removed. Only files whose names begin "InProgress-"
// are removed, never through a link.
std::vector<std::string> removeAbandoned();

} // namespace LumoImportPlaceholders
