// Notifications inside one process: observers register for a name (and
// optionally for one sender), posters post by name with a sender and a user
// information dictionary. Delivery is synchronous, on the posting thread, in
// the order the observers registered; the observer lists may be changed from
// any thread, also from inside a handler.
#pragma once

#include "Foundation/Value.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Foundation {

struct Notification {
    std::string name;
    // The sender, compared by identity only; null when there is none.
    void const* object = nullptr;
    Dictionary userInfo;
    // What the notification is about when that is no dictionary of values:
    // an item, a list of items, a record of the poster's own type. Observers
    // know the type from the name and take it with std::any_cast.
    std::any payload;
};

class NotificationCenter {
    struct State;

public:
    using Handler = std::function<void(Notification const&)>;

    // One registration; it ends with the object (or with `remove`). A handler
    // already running on another thread when it ends may still finish; a
    // post that has not reached it yet no longer calls it.
    class [[nodiscard]] Observation {
    public:
        Observation() = default;
        Observation(Observation&& other) noexcept;
        Observation& operator=(Observation&& other) noexcept;
        Observation(Observation const&) = delete;
        Observation& operator=(Observation const&) = delete;
        ~Observation();

        void remove();
        bool active() const { return id_ != 0; }

    private:
        friend class NotificationCenter;
        Observation(std::weak_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
        std::weak_ptr<State> state_;
        std::uint64_t id_ = 0;
    };

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(NotificationCenter const&) = delete;
    NotificationCenter& operator=(NotificationCenter const&) = delete;

    // The process's centre.
    static NotificationCenter& defaultCenter();

    // Calls `handler` for every notification of that name (any name when
    // empty) from that sender (any sender when null). An observer added
    // while a notification is being delivered does not receive that one.
    Observation addObserver(std::string name, void const* object, Handler handler);

    // Delivers to every matching observer before it returns. A handler that
    // raises stops the delivery and the exception reaches the poster.
    void post(Notification const& notification);
    void post(std::string name, void const* object = nullptr, Dictionary userInfo = {});

private:
    std::shared_ptr<State> state_;
};

} // namespace Foundation
