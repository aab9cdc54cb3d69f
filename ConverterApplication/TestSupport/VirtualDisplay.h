// A private X server with a window manager for the tests that need a real
// window system: synthesized input that goes through the server, window
// states that only a window manager sets. The server picks its own free
// display number, so runs beside each other never meet; both programs are
// stopped by their process ids, and no running desktop is touched.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace TestSupport {

class VirtualDisplay {
public:
    // The programs a display needs (the server, the window manager) and
    // the X tools the tests drive it with that are not on PATH.
    static std::vector<std::string> missingTools();

    // Starts the server with one screen of the size and its window
    // manager, and waits until the manager has taken the screen. A failed
    // start throws std::runtime_error with what the programs said, and
    // leaves neither running.
    VirtualDisplay(int width, int height);
    ~VirtualDisplay();
    VirtualDisplay(VirtualDisplay const&) = delete;
    VirtualDisplay& operator=(VirtualDisplay const&) = delete;

    // ":N", for DISPLAY.
    std::string const& name() const { return name_; }
    // The variables a client of this display runs with.
    std::map<std::string, std::string> environment() const;
    // Runs an X tool (xdotool, xprop, ...) on this display; answers its
    // standard output, and throws std::runtime_error when it fails.
    std::string run(std::vector<std::string> const& arguments) const;

private:
    void stop();

    std::string folder_;
    std::string name_;
    pid_t server_ = -1;
    pid_t manager_ = -1;
};

} // namespace TestSupport
