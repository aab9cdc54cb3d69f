// Calls to other processes' objects and watches on their names.
#pragma once

#include "Foundation/Value.h"
#include "Interapp/Bus.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace Interapp {

class Client {
public:
    explicit Client(Bus bus) : bus_(std::move(bus)) {}

    // Calls the method and answers its result: null when it answers
    // nothing, the value when it answers one, an array of them when it
    // answers more. The arguments take the forms of `signature`'s complete
    // types; without one each goes as a variant. An error answer (or none in
    // time) is raised as a Foundation::Exception named after the error, with
    // its message as the reason. On the main thread the wait serves the
    // event loop, so that an object of this process can answer, and ends
    // at the timeout (a second later at most) whatever the bus library does.
    Foundation::Value call(std::string const& service, std::string const& path, std::string const& interface,
                           std::string const& method, Foundation::Array const& arguments = {},
                           std::chrono::milliseconds timeout = std::chrono::seconds(25),
                           std::string const& signature = {}) const;

    // Whether the name has an owner now.
    bool hasOwner(std::string const& name) const;

    // Tells `changed` on the main thread whenever the name gains an owner
    // (yes) or loses it (no), as long as the watch lives.
    class [[nodiscard]] NameWatch {
    public:
        struct State;
        NameWatch() = default;
        explicit NameWatch(std::shared_ptr<State> state) : state_(std::move(state)) {}

    private:
        std::shared_ptr<State> state_;
    };
    NameWatch watchName(std::string const& name, std::function<void(bool owned)> changed) const;

private:
    Bus bus_;
};

} // namespace Interapp
