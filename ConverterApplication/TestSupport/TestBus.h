// A private session bus for one test: a dbus-daemon of its own, with its own
// configuration and its socket in a fresh folder only the user can enter,
// never the user's bus. While it lives, DBUS_SESSION_BUS_ADDRESS names it for
// the test and every program the test starts.
#pragma once

#include <string>
#include <sys/types.h>

namespace TestSupport {

class TestBus {
public:
    // Who may connect: the user only, as a session bus; or any user, as a
    // shared bus would, so that a test can call as another user.
    enum class Admits { ThisUser, AnyUser };
    // Starts the daemon; throws std::runtime_error when it does not start.
    explicit TestBus(Admits admits = Admits::ThisUser);
    // Stops the daemon by its process id, removes its folder and restores
    // the variable.
    ~TestBus();
    TestBus(TestBus const&) = delete;
    TestBus& operator=(TestBus const&) = delete;

    std::string const& address() const { return address_; }
    pid_t pid() const { return pid_; }
    std::string const& folder() const { return folder_; }

private:
    void stop();

    std::string folder_;
    std::string address_;
    pid_t pid_ = -1;
    bool hadAddress_ = false;
    std::string previousAddress_;
};

} // namespace TestSupport
