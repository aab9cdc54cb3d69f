/*
 * Runs one skiffa program in a temporary home and talks to it over the session bus, with a gdbus
 * process for each call. The constructor fills the home, runs the core commands, starts the
 * program and waits for its name; the Inspector methods then go through call to gdbusCall, which
 * turns printed results into values and error answers into exceptions. gdbus finds the bus through
 * this process's environment, so the TestBus has to stay up while calls are made. Once the program
 * is reaped, pid_ is -1 and status_ tells how it ended.
 */
#include "ConverterApplication/TestSupport/SkiffaProcess.h"

#include "ConverterApplication/TestSupport/GVariantText.h"
#include "ConverterApplication/TestSupport/Programs.h"
#include "Foundation/Exception.h"
#include "Foundation/UserDefaults.h"

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

namespace TestSupport {
namespace {

char const* const inspectorPath = "/com/vorn/quel/skiffa/Inspector";
char const* const inspectorInterface = "com.vorn.quel.skiffa.Inspector";

std::string fromEnvironment(std::string const& given, char const* variable)
{
    if (!given.empty())
        return given;
    char const* value = ::getenv(variable);
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string("no program given and no ") + variable);
    return value;
}

} // namespace

Foundation::Value gdbusCall(std::string const& destination, std::string const& path, std::string const& interface,
                            std::string const& method, std::vector<std::string> const& arguments)
{
    std::vector<std::string> command = {"gdbus", "call", "--session", "--dest", destination, "--object-path", path,
                                        "--method", interface + "." + method};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ProgramResult const result = runProgram(command, {}, std::chrono::seconds(30));
    if (result.status != 0) {
        // "Error: GDBus.Error:NAME: MESSAGE"
        std::string text = result.errors;
        std::string const mark = "GDBus.Error:";
        std::size_t const at = text.find(mark);
        if (at != std::string::npos) {
            // From "GDBus.Error:a.b.Failed: No such widget" the exception gets the name a.b.Failed
            // and the reason "No such widget". Without a ": " the whole rest becomes the name and
            // the reason is empty.
            std::string const rest = text.substr(at + mark.size());
            std::size_t const colon = rest.find(": ");
            std::string reason = colon == std::string::npos ? std::string() : rest.substr(colon + 2);
            while (!reason.empty() && reason.back() == '\n')
                reason.pop_back();
            throw Foundation::Exception(rest.substr(0, colon), reason);
        }
        // A failure without a D-Bus error name, such as a call killed after 30 seconds, is named
        // gdbus.
        throw Foundation::Exception("gdbus", "gdbus call " + method + " failed: " + text);
    }
    Foundation::Value results = parseGVariantText(result.output);
    // gdbus prints results as a tuple: (true,) is answered as its one element, () as null.
    Foundation::Array const& list = results.as<Foundation::Array>();
    if (list.empty())
        return {};
    if (list.size() == 1)
        return list.front();
    return results;
}

SkiffaProcess::SkiffaProcess(TestBus& bus, Options options) : busName_(options.busName)
{
    // Looked up before the home is made, so that a missing program throws with no folder to
    // remove.
    std::string const program = fromEnvironment(options.program, "SKIFFA_PROGRAM");
    home_ = makeTemporaryFolder("skiffa-home-");
    std::map<std::string, std::string> environment = {
        {"HOME", home_},
        {"XDG_CONFIG_HOME", home_ + "/.config"},
        {"XDG_DATA_HOME", home_ + "/.local/share"},
        {"XDG_CACHE_HOME", home_ + "/.cache"},
        {"XDG_RUNTIME_DIR", home_ + "/.runtime"},
        {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"SKIFFA_INSPECT", "1"},
    };
    for (char const* folder : {"/.config", "/.local/share", "/.cache", "/.runtime"}) {
        std::filesystem::create_directories(home_ + folder);
        std::filesystem::permissions(home_ + folder, std::filesystem::perms::owner_all);
    }
    try {
        // These commands run with the base environment; options.environment is laid over it
        // afterwards and does not reach them.
        for (std::vector<std::string> const& command : options.coreCommands) {
            std::vector<std::string> arguments = {fromEnvironment(options.coreProgram, "SKIFFA_CORE_PROGRAM"),
                                                  "--home", home_};
            for (std::string argument : command) {
                // Repeats until no mark is left: {home}/a:{home}/b takes two passes. 6 is the
                // length of {home}.
                for (std::size_t at; (at = argument.find("{home}")) != std::string::npos;)
                    argument.replace(at, 6, home_);
                arguments.push_back(std::move(argument));
            }
            ProgramResult const made = runProgram(arguments, environment);
            if (made.status != 0)
                throw std::runtime_error("skiffa-core failed (status " + std::to_string(made.status) +
                                         "): " + made.errors);
        }
        for (auto const& [name, value] : options.environment)
            environment[name] = value;
        // A run never waits on the first-use dialog unless its test stored
        // that it should.
        if (std::string const& config = environment["XDG_CONFIG_HOME"]; !config.empty()) {
            std::filesystem::create_directories(config);
            Foundation::UserDefaults defaults("com.vorn.quel.skiffa", config);
            // The core commands have run by now, so a value that one of them stored is found here
            // and kept.
            if (defaults.objectForKey("PromptForUserConfiguration").isNull())
                defaults.setObject(Foundation::Value(false), "PromptForUserConfiguration");
        }
        std::vector<std::string> arguments = {program};
        arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
        // The program is killed when the thread that starts it ends, so construct this object on a
        // thread that outlives it. Both output files lie in the home and can be read only until it
        // is removed.
        pid_ = startProgram(arguments, environment, home_ + "/skiffa.out", home_ + "/skiffa.err");
        if (pid_ < 0)
            throw std::runtime_error("cannot start " + program);
        if (!busName_.empty()) {
            // The wait ends early when the program does. A sanitized start on
            // two busy cores has taken over 20 s: the limit only catches a
            // program that never takes its name.
            pid_t const waiter = startProgram({"gdbus", "wait", "--session", "--timeout", "90", busName_}, {},
                                              "/dev/null", home_ + "/wait.err");
            if (waiter < 0)
                throw std::runtime_error("cannot start gdbus wait");
            int waited = -1;
            bool ended = false;
            // Each turn gives the waiter 20 ms, then glances at the program. The TestSupport::
            // prefix is needed because the member waitForExit hides the free function.
            while (waited < 0 && !ended) {
                waited = TestSupport::waitForExit(waiter, std::chrono::milliseconds(20));
                if (waited < 0) {
                    int const status = TestSupport::waitForExit(pid_, std::chrono::milliseconds(0));
                    if (status >= 0) {
                        ended = true;
                        status_ = status;
                        // The program is reaped and its id may go to another process; -1 keeps
                        // stop from signalling that one.
                        pid_ = -1;
                    }
                }
            }
            // Left alone, gdbus wait could go on for the rest of its 90 seconds.
            if (ended) {
                ::kill(waiter, SIGKILL);
                TestSupport::waitForExit(waiter, std::chrono::seconds(5));
            }
            // waited is 0 when the name appeared, another status when gdbus gave up, and still -1
            // when the program ended first. The error file is read here, before the catch block
            // removes the home.
            if (waited != 0)
                throw std::runtime_error(program + (ended ? " ended (status " + std::to_string(status_) + ")"
                                                          : std::string(" did not take its name")) +
                                         " before answering on the bus; its standard error:\n" + standardError());
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the program and its home are
        // cleared away here.
        stop(std::chrono::seconds(2));
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
        throw;
    }
}

SkiffaProcess::~SkiffaProcess()
{
    // The program is stopped first, so that it does not write into the home during the removal.
    stop(std::chrono::seconds(5));
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

std::string SkiffaProcess::standardError() const
{
    return readFile(home_ + "/skiffa.err");
}

std::string SkiffaProcess::standardOutput() const
{
    return readFile(home_ + "/skiffa.out");
}

Foundation::Value SkiffaProcess::call(std::string const& path, std::string const& interface,
                                      std::string const& method, std::vector<std::string> const& arguments) const
{
    return gdbusCall(busName_, path, interface, method, arguments);
}

Foundation::Value SkiffaProcess::windows() const
{
    return call(inspectorPath, inspectorInterface, "Windows");
}

Foundation::Value SkiffaProcess::widget(std::string const& path) const
{
    return call(inspectorPath, inspectorInterface, "Widget", {gvariantString(path)});
}

Foundation::Value SkiffaProcess::menu(std::string const& path) const
{
    return call(inspectorPath, inspectorInterface, "Menu", {gvariantString(path)});
}

bool SkiffaProcess::trigger(long tag) const
{
    // The int64 prefix fixes the type: where none is known, GVariant text reads a bare number as
    // int32.
    return call(inspectorPath, inspectorInterface, "Trigger", {"int64 " + std::to_string(tag)}).boolValue();
}

void SkiffaProcess::key(std::string const& path, std::string const& key, long modifiers) const
{
    call(inspectorPath, inspectorInterface, "Key",
         {gvariantString(path), gvariantString(key), "int64 " + std::to_string(modifiers)});
}

void SkiffaProcess::click(std::string const& path, int x, int y, long modifiers) const
{
    call(inspectorPath, inspectorInterface, "Click",
         {gvariantString(path), "int64 " + std::to_string(x), "int64 " + std::to_string(y),
          "int64 " + std::to_string(modifiers)});
}

Foundation::Value SkiffaProcess::alert() const
{
    return call(inspectorPath, inspectorInterface, "Alert");
}

Foundation::Value SkiffaProcess::waitForAlert(std::chrono::milliseconds timeout) const
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    // An error counts as "no alert yet", whatever raised it, so even a program that has ended
    // gives null only once the time is up. One call is made even with a timeout of 0.
    for (;;) {
        try {
            Foundation::Value shown = alert();
            if (!shown.isNull())
                return shown;
        } catch (Foundation::Exception const&) {
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return Foundation::Value();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void SkiffaProcess::answer(std::string const& button) const
{
    call(inspectorPath, inspectorInterface, "Answer", {gvariantString(button)});
}

Foundation::Data SkiffaProcess::grab(std::string const& path) const
{
    Foundation::Value const png = call(inspectorPath, inspectorInterface, "Grab", {gvariantString(path)});
    // An answer that is not Data comes back as empty Data instead of raising.
    return png.is<Foundation::Data>() ? png.as<Foundation::Data>() : Foundation::Data();
}

int SkiffaProcess::waitForExit(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0)
        return status_;
    int const status = TestSupport::waitForExit(pid_, timeout);
    // After -1 pid_ is kept, so a later call can wait again.
    if (status >= 0) {
        status_ = status;
        pid_ = -1;
    }
    return status;
}

// A program that SIGTERM ends gives 143, one that has to be killed 137, and one that handles the
// signal its own exit code. A later call finds pid_ at -1 and repeats the stored status without
// sending a signal.
int SkiffaProcess::stop(std::chrono::milliseconds grace)
{
    if (pid_ <= 0)
        return status_;
    ::kill(pid_, SIGTERM);
    int status = TestSupport::waitForExit(pid_, grace);
    if (status < 0) {
        ::kill(pid_, SIGKILL);
        status = TestSupport::waitForExit(pid_, std::chrono::seconds(10));
    }
    status_ = status;
    pid_ = -1;
    return status;
}

} // namespace TestSupport
