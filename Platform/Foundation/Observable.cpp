/*
 * Keeps registrations in a list guarded by a mutex and tells the matching ones about a change in
 * two phases, before and after it. Both phases go through tell, which collects the due observers
 * under the lock and calls them once it is released. No value is stored or compared here, so the
 * caller must place will and did around its own change.
 */
#include "Foundation/Observable.h"

namespace Foundation {

std::uint64_t Observable::addObserver(std::string key, Observer observer, bool wantsPrior)
{
    std::lock_guard const lock(mutex_);
    std::uint64_t const token = ++lastToken_;
    registrations_.push_back({token, std::move(key), wantsPrior, std::move(observer)});
    return token;
}

void Observable::removeObserver(std::uint64_t token)
{
    std::lock_guard const lock(mutex_);
    std::erase_if(registrations_, [token](Registration const& registration) { return registration.token == token; });
}

void Observable::willChangeValueForKey(std::string const& key) const
{
    tell(key, true);
}

void Observable::didChangeValueForKey(std::string const& key) const
{
    tell(key, false);
}

void Observable::bindingChangedForKey(std::string const& key) const
{
    willChangeValueForKey(key);
    didChangeValueForKey(key);
}

void Observable::tell(std::string const& key, bool prior) const
{
    std::vector<std::string> keys{key};
    // Dependencies are followed one step only: with B from A and C from B, a change of A tells A
    // and B, not C.
    for (KeyDependency const& dependency : keyDependencies())
        if (key == dependency.dependsOn)
            keys.emplace_back(dependency.key);
    // Observers run without the lock, so that they may add and remove
    // observers, or change other values, while they are told.
    std::vector<std::pair<std::string, Observer>> due;
    {
        std::lock_guard const lock(mutex_);
        for (std::string const& changed : keys)
            for (Registration const& registration : registrations_)
                if (registration.key == changed && (!prior || registration.wantsPrior))
                    due.emplace_back(changed, registration.observer);
    }
    // An observer removed after the copy was taken is still called this once.
    for (auto const& [changed, observer] : due)
        observer(Change{changed, prior});
}

} // namespace Foundation
