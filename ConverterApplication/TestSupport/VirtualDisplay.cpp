/*
 * Brings up an X server and a window manager for one test and takes both down again. The
 * constructor starts Xvfb, waits for the display number it writes, then starts openbox against
 * that display and polls until the root window shows a manager. The order matters: name_ must be
 * set before environment() can point openbox or any tool at the server. stop() is the single way
 * down, shared by the destructor and a failed constructor, and works from whatever pids are set by
 * then.
 */
#include "ConverterApplication/TestSupport/VirtualDisplay.h"

#include "ConverterApplication/TestSupport/Programs.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace TestSupport {
namespace {

// An unset PATH reads as an empty list and finds nothing. Empty entries, which a shell takes as
// the current folder, are skipped.
bool virtualDisplayOnPath(std::string const& program)
{
    char const* const path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Asks with SIGTERM, gives the program five seconds, then forces it with SIGKILL. The pid is reset
// to -1, so a second call does nothing.
void virtualDisplayEnd(pid_t& pid)
{
    // kill() with 0 or -1 would signal a whole group of processes, so a program that did not start
    // must stop here.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    if (waitForExit(pid, std::chrono::seconds(5)) < 0) {
        ::kill(pid, SIGKILL);
        waitForExit(pid, std::chrono::seconds(5));
    }
    pid = -1;
}

} // namespace

std::vector<std::string> VirtualDisplay::missingTools()
{
    std::vector<std::string> missing;
    for (char const* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"})
        if (!virtualDisplayOnPath(tool))
            missing.emplace_back(tool);
    return missing;
}

VirtualDisplay::VirtualDisplay(int width, int height) : folder_(makeTemporaryFolder("skiffa-display-"))
{
    try {
        // -displayfd: the server takes the first free number itself (under
        // its lock files) and writes it once it accepts clients.
        server_ = startProgram({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0",
                                std::to_string(width) + "x" + std::to_string(height) + "x24"},
                               {}, folder_ + "/server.out", folder_ + "/server.err");
        if (server_ < 0)
            throw std::runtime_error("cannot start Xvfb");
        // At most 600 looks 20 ms apart, about 12 seconds of sleeping. The number counts only once
        // its newline is there, since a read could catch "1" of "12".
        for (int i = 0; i < 600 && name_.empty(); ++i) {
            std::string const written = readFile(folder_ + "/server.out");
            if (written.find('\n') != std::string::npos)
                name_ = ":" + written.substr(0, written.find('\n'));
            else if (waitForExit(server_, std::chrono::milliseconds(0)) >= 0) {
                // The exit has been collected, so the pid may be reused by the system; stop() must
                // not signal it.
                server_ = -1;
                break;
            } else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (name_.empty())
            throw std::runtime_error("Xvfb did not start: " + readFile(folder_ + "/server.err"));

        std::map<std::string, std::string> managerEnvironment = environment();
        // Home, configuration and cache all lie in the private folder, so the user's own openbox
        // settings do not shape a test.
        managerEnvironment["HOME"] = folder_;
        managerEnvironment["XDG_CONFIG_HOME"] = folder_ + "/.config";
        managerEnvironment["XDG_CACHE_HOME"] = folder_ + "/.cache";
        manager_ = startProgram({"openbox", "--sm-disable"}, managerEnvironment, folder_ + "/manager.out",
                                folder_ + "/manager.err");
        if (manager_ < 0)
            throw std::runtime_error("cannot start openbox");
        // The manager has taken the screen once it names itself on the root.
        bool managed = false;
        for (int i = 0; i < 600 && !managed; ++i) {
            // xprop can exit with 0 though the property is not set, so the output is searched too.
            ProgramResult const root = runProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, environment(),
                                                  std::chrono::seconds(10));
            managed = root.status == 0 && root.output.find("window id") != std::string::npos;
            if (!managed) {
                if (waitForExit(manager_, std::chrono::milliseconds(0)) >= 0) {
                    manager_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (!managed)
            throw std::runtime_error("openbox did not take the display: " + readFile(folder_ + "/manager.err"));
    } catch (...) {
        // A constructor that throws gets no destructor call, so the programs and the folder are
        // cleared here before the error goes on.
        stop();
        throw;
    }
}

VirtualDisplay::~VirtualDisplay()
{
    stop();
}

void VirtualDisplay::stop()
{
    // The manager is a client of the server, so it goes first and can still end in an orderly way.
    virtualDisplayEnd(manager_);
    virtualDisplayEnd(server_);
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::map<std::string, std::string> VirtualDisplay::environment() const
{
    // No cookie of the test's own desktop goes to this server.
    return {{"DISPLAY", name_}, {"XAUTHORITY", folder_ + "/no-authority"}};
}

std::string VirtualDisplay::run(std::vector<std::string> const& arguments) const
{
    ProgramResult const result = runProgram(arguments, environment(), std::chrono::seconds(30));
    if (result.status != 0)
        throw std::runtime_error(arguments.front() + " failed (status " + std::to_string(result.status) +
                                 "): " + result.errors);
    return result.output;
}

} // namespace TestSupport
