// An object that answers key-value access for the object it keeps, its
// friend: a control bound to the forwarder reads and writes the friend's
// values, so the friend can be replaced behind a binding without the
// binding being made again. Any class with `valueForKey(key)` and
// `setValue(value, key)` can be the friend. Calls the forwarder lacks
// cannot reach the friend: C++ checks every call when it is compiled.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

template <class Friend>
class LumoForwarder {
public:
    explicit LumoForwarder(std::shared_ptr<Friend> friendObject) : friend_(std::move(friendObject)) {}

    std::shared_ptr<Friend> const& friendObject() const { return friend_; }
    void setFriendObject(std::shared_ptr<Friend> friendObject) { friend_ = std::move(friendObject); }

    // Without a friend: no value, and a set changes nothing.
    auto valueForKey(std::string const& key) const -> decltype(std::declval<Friend const&>().valueForKey(key))
    {
        if (!friend_)
            return {};
        return friend_->valueForKey(key);
    }
    template <class Value>
    void setValue(Value&& value, std::string const& key)
    {
        if (friend_)
            friend_->setValue(std::forward<Value>(value), key);
    }

private:
    std::shared_ptr<Friend> friend_;
};
