// A lock shared by the processes of one user: an exclusive flock on a lock
// file, held from construction to destruction. Threads of one process
// exclude each other too, since each lock opens the file afresh.
#pragma once

#include <string>

namespace Foundation {

class FileLock {
public:
    // Waits until the lock on the file (made when missing) is held; when
    // the file cannot be opened or locked, `locked` answers no.
    explicit FileLock(std::string const& path);
    ~FileLock();
    FileLock(FileLock const&) = delete;
    FileLock& operator=(FileLock const&) = delete;

    bool locked() const { return file_ >= 0; }

private:
    int file_ = -1;
};

} // namespace Foundation
