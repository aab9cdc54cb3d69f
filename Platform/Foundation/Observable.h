// Observing a value of an object by its key: observers of one object and
// one key are told before (when they ask to be) and after the value
// changes, on the thread that changes it. A class names the keys whose
// values follow from others ("inOutPointsForDisplay" from "inOutPoints"):
// a change of the one is also told to the observers of the other, under the
// other's key.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace Foundation {

class Observable {
public:
    struct Change {
        std::string key;
        // Before the change (willChange) or after it (didChange).
        bool prior = false;
    };
    using Observer = std::function<void(Change const&)>;
    // The key `key` follows from `dependsOn`.
    struct KeyDependency {
        char const* key;
        char const* dependsOn;
    };

    Observable() = default;
    virtual ~Observable() = default;
    // Observers stay with the object they observe.
    Observable(Observable const&) : Observable() {}
    Observable& operator=(Observable const&) { return *this; }

    // The token removes the observer; 0 is never a token.
    std::uint64_t addObserver(std::string key, Observer observer, bool wantsPrior = false);
    void removeObserver(std::uint64_t token);

    void willChangeValueForKey(std::string const& key) const;
    void didChangeValueForKey(std::string const& key) const;
    // A value that bindings changed in place: will, then did.
    void bindingChangedForKey(std::string const& key) const;

protected:
    // The class's table of dependent keys; none by default.
    virtual std::span<KeyDependency const> keyDependencies() const { return {}; }

private:
    struct Registration {
        std::uint64_t token;
        std::string key;
        bool wantsPrior;
        Observer observer;
    };
    void tell(std::string const& key, bool prior) const;

    mutable std::mutex mutex_;
    std::vector<Registration> registrations_;
    std::uint64_t lastToken_ = 0;
};

} // namespace Foundation
