// A connection to the session bus (or to a bus at an address, for tests and
// private buses) and the well-known names a process owns on it.
#pragma once

#include <memory>
#include <string>

class QDBusConnection;

namespace Interapp {

class Bus {
public:
    // The session bus of DBUS_SESSION_BUS_ADDRESS; the process shares one
    // connection to it.
    static Bus session();
    // A connection of its own to the bus at `address` (a D-Bus address such
    // as "unix:path=/tmp/x/bus"), closed when the last copy goes.
    static Bus connect(std::string const& address);

    bool isConnected() const;
    // The connection's unique name (":1.42"); empty when not connected.
    std::string uniqueName() const;
    // Why the connection failed; empty when it did not.
    std::string lastError() const;

    QDBusConnection& connection() const;

    // Whether the connection of this unique name (a message's sender) is
    // this process's user, as the bus daemon says; asked once per sender.
    bool callerIsThisUser(std::string const& sender) const;

    struct State;
    explicit Bus(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

// Owning a well-known name. Requests never queue: the answer is whether this
// connection owns the name now.
class Service {
public:
    explicit Service(Bus bus) : bus_(std::move(bus)) {}

    bool request(std::string const& name);
    // Gives the name up; no when this connection did not own it.
    bool release(std::string const& name);

private:
    Bus bus_;
};

} // namespace Interapp
