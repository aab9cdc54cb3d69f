// Notifications across processes: a post is the signal "Posted" (name,
// object, user information as s, s, a{sv}) of the interface
// "com.vorn.quel.DistributedNotificationCenter" from the path
// "/com/vorn/quel/DistributedNotificationCenter", which every process's
// centre on the same bus hears, the poster's too. Observers are called on
// the main RunLoop. A post from a connection of another user than this
// process's (Callers.h) is ignored, as calls from one are, and so is one
// whose connection is gone before the bus is asked (the centre asks on a
// thread of its own as the post comes): a process that posted stays up to
// a second past its end for its posts to be heard.
#pragma once

#include "Foundation/Value.h"
#include "Interapp/Bus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Interapp {

struct DistributedNotification {
    std::string name;
    // The poster's object, a string; empty when there is none.
    std::string object;
    Foundation::Dictionary userInfo;
};

class DistributedNotificationCenter {
public:
    using Handler = std::function<void(DistributedNotification const&)>;
    struct State;

    // One registration, ending with the object; a delivery already queued
    // to the main loop no longer calls it.
    class [[nodiscard]] Observation {
    public:
        Observation() = default;
        Observation(Observation&& other) noexcept
            : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0))
        {
        }
        // Ends the registration held before.
        Observation& operator=(Observation&& other) noexcept
        {
            if (this != &other) {
                remove();
                state_ = std::move(other.state_);
                id_ = std::exchange(other.id_, 0);
            }
            return *this;
        }
        Observation(Observation const&) = delete;
        Observation& operator=(Observation const&) = delete;
        ~Observation() { remove(); }
        void remove() noexcept;

    private:
        friend class DistributedNotificationCenter;
        Observation(std::weak_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
        std::weak_ptr<State> state_;
        std::uint64_t id_ = 0;
    };

    explicit DistributedNotificationCenter(Bus bus);
    ~DistributedNotificationCenter();
    DistributedNotificationCenter(DistributedNotificationCenter const&) = delete;
    DistributedNotificationCenter& operator=(DistributedNotificationCenter const&) = delete;

    // Whether the centre listens (its match rule was accepted).
    bool isListening() const;

    void post(std::string const& name, std::string const& object = {}, Foundation::Dictionary const& userInfo = {});
    // Notifications of the name (any when empty) from the object (any when
    // empty).
    Observation addObserver(std::string name, std::string object, Handler handler);

private:
    std::shared_ptr<State> state_;
};

} // namespace Interapp
