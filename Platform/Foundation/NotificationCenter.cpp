#include "Foundation/NotificationCenter.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace Foundation {

namespace {

struct Observer {
    std::uint64_t id;
    std::string name;
    void const* object;
    NotificationCenter::Handler handler;
    // Cleared on removal, so that a delivery already holding the observer
    // skips it from then on.
    std::atomic<bool> active{true};
};

} // namespace

struct NotificationCenter::State {
    std::mutex mutex;
    std::uint64_t nextId = 1;
    // By id, which is the order they were added in and are told in: each of
    // thousands of clips observes a default, and drops its observer when it
    // goes, which a search through a list made quadratic.
    std::map<std::uint64_t, std::shared_ptr<Observer>> observers;

    void remove(std::uint64_t id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto const found = observers.find(id); found != observers.end()) {
            found->second->active = false;
            observers.erase(found);
        }
    }
};

NotificationCenter::Observation::Observation(Observation&& other) noexcept
    : state_(std::move(other.state_)), id_(other.id_)
{
    other.id_ = 0;
}

NotificationCenter::Observation& NotificationCenter::Observation::operator=(Observation&& other) noexcept
{
    if (this != &other) {
        remove();
        state_ = std::move(other.state_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

NotificationCenter::Observation::~Observation()
{
    remove();
}

void NotificationCenter::Observation::remove()
{
    if (id_ == 0)
        return;
    if (std::shared_ptr<State> state = state_.lock())
        state->remove(id_);
    id_ = 0;
    state_.reset();
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Observation NotificationCenter::addObserver(std::string name, void const* object,
                                                                Handler handler)
{
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->object = object;
    observer->handler = std::move(handler);
    std::lock_guard<std::mutex> lock(state_->mutex);
    observer->id = state_->nextId++;
    state_->observers.emplace(observer->id, observer);
    return Observation(state_, observer->id);
}

void NotificationCenter::post(Notification const& notification)
{
    // Handlers run without the lock, on a copy of the list, so that they may
    // post, add and remove observers themselves.
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        for (auto const& entry : state_->observers) {
            std::shared_ptr<Observer> const& observer = entry.second;
            if ((observer->name.empty() || observer->name == notification.name) &&
                (observer->object == nullptr || observer->object == notification.object))
                matching.push_back(observer);
        }
    }
    for (auto const& observer : matching) {
        if (observer->active)
            observer->handler(notification);
    }
}

void NotificationCenter::post(std::string name, void const* object, Dictionary userInfo)
{
    post(Notification{std::move(name), object, std::move(userInfo), {}});
}

} // namespace Foundation
