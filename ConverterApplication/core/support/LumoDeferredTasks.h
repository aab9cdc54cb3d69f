// Coalesces bursts: objects queued during one pass of a run loop reach the
// target together on the next pass, `limit` at a time, through a repeating
// zero-interval timer that runs while the queue is not empty. With the
// repeat flag the same batch comes again on every pass until the target
// removes its objects or clears the flag. Objects are the same when they
// compare equal; the queue keeps duplicates. Used on the loop's thread.
#pragma once

#include "Foundation/RunLoop.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

template <class T>
class LumoDeferredTasks {
public:
    using Target = std::function<void(std::vector<T> const& batch)>;

    explicit LumoDeferredTasks(Target target, Foundation::RunLoop& loop = Foundation::RunLoop::main())
        : state_(std::make_shared<State>(std::move(target), loop))
    {
    }
    ~LumoDeferredTasks() { state_->stopTimer(); }
    LumoDeferredTasks(LumoDeferredTasks const&) = delete;
    LumoDeferredTasks& operator=(LumoDeferredTasks const&) = delete;

    // The largest batch; 0 for all that are queued.
    void setLimit(std::size_t limit) { state_->limit = limit; }
    void callSelectorRepeatedly() { state_->repeat = true; }
    void removeCallSelectorRepeatedly() { state_->repeat = false; }

    // Queues the object and starts the timer afresh.
    void restartWithObject(T object)
    {
        state_->stopTimer();
        std::weak_ptr<State> const weak = state_;
        // The timer holds the state while it runs, as long as its owner lives.
        state_->timer = state_->loop.scheduleTimer(
            Foundation::RunLoop::Duration::zero(),
            [weak] {
                if (std::shared_ptr<State> const state = weak.lock())
                    state->fire();
            },
            true, Foundation::DefaultRunLoopMode);
        state_->objects.push_back(std::move(object));
    }
    // Removes every queued object equal to it.
    void removeObject(T const& object) { std::erase(state_->objects, object); }
    std::size_t count() const { return state_->objects.size(); }
    bool running() const { return state_->timer != 0; }

private:
    struct State {
        State(Target t, Foundation::RunLoop& l) : target(std::move(t)), loop(l) {}

        void stopTimer()
        {
            if (timer != 0)
                loop.invalidate(timer);
            timer = 0;
        }

        void fire()
        {
            if (objects.empty()) {
                stopTimer();
                return;
            }
            std::size_t const size = limit == 0 ? objects.size() : std::min(limit, objects.size());
            std::vector<T> const batch(objects.begin(), objects.begin() + static_cast<std::ptrdiff_t>(size));
            target(batch);
            if (repeat)
                return;
            std::erase_if(objects, [&](T const& queued) {
                return std::find(batch.begin(), batch.end(), queued) != batch.end();
            });
        }

        Target target;
        Foundation::RunLoop& loop;
        std::vector<T> objects;
        std::size_t limit = 0;
        bool repeat = false;
        Foundation::RunLoop::TimerId timer = 0;
    };
    std::shared_ptr<State> state_;
};
