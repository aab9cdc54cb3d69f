// A program run as a child of this process: started from an argument vector
// (no shell between, so no argument is ever split or expanded), its standard
// output and standard error on one pipe that the caller reads in chunks, and
// its end waited for. The child leads a process group of its own, so that
// terminating it also ends what it started (a script's commands).
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Foundation {

class ChildProcess {
public:
    // The most a read answers at once.
    static constexpr std::size_t ChunkSize = 4096;

    // Starts arguments[0] (searched on PATH when it holds no "/") with the
    // arguments, this process's environment and standard input from
    // /dev/null; no other descriptor of this process is passed on. Null
    // when there is no program or it cannot be started, with the reason in
    // `error` when given.
    static std::unique_ptr<ChildProcess> launch(std::vector<std::string> const& arguments,
                                                std::string* error = nullptr);
    // A child still running is killed and waited for: none outlives its
    // object.
    ~ChildProcess();
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

    pid_t processIdentifier() const { return pid_; }

    // What the child wrote next (at most ChunkSize bytes, as it arrived:
    // a chunk may hold several lines or part of one); an empty text when
    // nothing arrived within `timeout` (a negative one waits as long as it
    // takes); nothing once the output has ended (every writer closed it).
    std::optional<std::string> read(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

    // Asks the child and its process group to end (SIGTERM); does nothing
    // once the child was waited for. Safe from another thread than the one
    // that reads or waits.
    void terminate();
    // Waits for the child to end and answers terminationStatus.
    int waitUntilExit();
    // Whether it still runs; a child that has ended is waited for.
    bool isRunning();
    // The exit status, or 128 + the number of the signal that ended it;
    // nothing while it runs.
    std::optional<int> terminationStatus() const;

private:
    ChildProcess(pid_t pid, int output);
    // Takes the ended child's status; `block` waits for it to end.
    bool reap(bool block);

    pid_t const pid_;
    int output_;
    mutable std::mutex mutex_;
    std::optional<int> status_;
};

} // namespace Foundation
