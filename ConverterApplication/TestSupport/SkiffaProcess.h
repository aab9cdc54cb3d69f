// The skiffa program under test: started in a fresh home on a TestBus,
// offscreen and with its Inspector, driven through gdbus as any other
// client would drive it, and stopped by its process id.
#pragma once

#include "ConverterApplication/TestSupport/TestBus.h"
#include "Foundation/Value.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace TestSupport {

// What a test of the program, another process, waits with: `done` asked
// every 50 ms, `tries` times at most; true the first time it is done.
inline bool waitUntil(std::function<bool()> const& done, int tries = 400)
{
    for (int i = 0; i < tries; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A method called through `gdbus call` on the session bus, its arguments in
// GVariant's text form; answers the results (one value, or an array of
// several; null for none). An error answer throws a Foundation::Exception
// named after the error, with its message as the reason.
Foundation::Value gdbusCall(std::string const& destination, std::string const& path, std::string const& interface,
                            std::string const& method, std::vector<std::string> const& arguments = {});

class SkiffaProcess {
public:
    struct Options {
        // The program; empty: $SKIFFA_PROGRAM.
        std::string program;
        std::vector<std::string> arguments;
        // skiffa-core commands run in the fresh home before the start (a
        // catalogue made, settings written), each as its arguments after
        // "--home HOME", "{home}" in them standing for the home's path; the
        // program is $SKIFFA_CORE_PROGRAM unless named.
        std::vector<std::vector<std::string>> coreCommands;
        std::string coreProgram;
        // Variables set for the program over the test's own.
        std::map<std::string, std::string> environment;
        // The name to wait for; empty: do not wait.
        std::string busName = "com.vorn.quel.skiffa";
    };

    // Starts the program and waits for its name. A failed start throws
    // std::runtime_error with the program's standard error, and leaves no
    // program running.
    SkiffaProcess(TestBus& bus, Options options);
    // Stops the program if it still runs and removes the home.
    ~SkiffaProcess();
    SkiffaProcess(SkiffaProcess const&) = delete;
    SkiffaProcess& operator=(SkiffaProcess const&) = delete;

    pid_t pid() const { return pid_; }
    std::string const& home() const { return home_; }
    std::string standardError() const;
    std::string standardOutput() const;

    // gdbusCall to the program.
    Foundation::Value call(std::string const& path, std::string const& interface, std::string const& method,
                           std::vector<std::string> const& arguments = {}) const;

    // The Inspector's calls.
    Foundation::Value windows() const;
    Foundation::Value widget(std::string const& path) const;
    Foundation::Value menu(std::string const& path) const;
    bool trigger(long tag) const;
    void key(std::string const& path, std::string const& key, long modifiers = 0) const;
    void click(std::string const& path, int x, int y, long modifiers = 0) const;
    Foundation::Value alert() const;
    // The alert shown once one is, or none after `timeout` (the Inspector
    // raises while no alert is up).
    Foundation::Value waitForAlert(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    void answer(std::string const& button) const;
    Foundation::Data grab(std::string const& path) const;

    // Waits for the program to end by itself; answers its exit status (128
    // + the signal), or -1 when it still runs.
    int waitForExit(std::chrono::milliseconds timeout);
    // Ends the program (SIGTERM, then SIGKILL after `grace`) and answers
    // its exit status.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(10));
    bool isRunning() const { return pid_ > 0; }

private:
    std::string busName_;
    std::string home_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// An entry of a dictionary the inspector answered (nothing when absent).
inline Foundation::Value field(Foundation::Value const& dictionary, char const* key)
{
    return Foundation::valueForKey(dictionary.as<Foundation::Dictionary>(), key);
}

} // namespace TestSupport
