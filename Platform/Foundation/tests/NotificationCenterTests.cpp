// Notifications by name and sender, and the observing of one object's keys.
#include "Foundation/NotificationCenter.h"
#include "Foundation/Observable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Foundation;

TEST(NotificationCenter, DeliversByNameAndSenderInRegistrationOrder)
{
    NotificationCenter center;
    // Only the addresses of these two matter. They are compared as senders, and their equal values
    // play no part.
    int const sender = 0, otherSender = 0;
    std::vector<std::string> calls;
    // The label is captured by value because the handler outlives this call, while calls is
    // captured by reference so that all handlers write to one list in the order they run.
    auto observe = [&](std::string name, void const* object, std::string label) {
        return center.addObserver(name, object, [&calls, label](Notification const& note) {
            calls.push_back(label + ":" + note.name + ":" + std::to_string(note.userInfo.size()));
        });
    };
    // The returned observations must be kept in variables, since a registration ends when its
    // observation is destroyed. An empty name hears every name, and a null object every sender.
    auto const any = observe("", nullptr, "any");
    auto const named = observe("A", nullptr, "A");
    auto const namedFromSender = observe("A", &sender, "A/sender");
    auto const otherName = observe("B", &sender, "B/sender");

    // The expected order is that of registration. "A" from otherSender reaches "any" and "A" but
    // not "A/sender", and a post without a sender does not reach observers that asked for one.
    struct Case {
        std::string name;
        void const* object;
        std::vector<std::string> expected;
    } const cases[] = {
        {"A", nullptr, {"any:A:1", "A:A:1"}},
        {"A", &sender, {"any:A:1", "A:A:1", "A/sender:A:1"}},
        {"A", &otherSender, {"any:A:1", "A:A:1"}},
        {"B", &sender, {"any:B:1", "B/sender:B:1"}},
        {"B", nullptr, {"any:B:1"}},
        {"C", &sender, {"any:C:1"}},
    };
    for (Case const& c : cases) {
        calls.clear();
        // The dictionary has one entry, which is the ":1" at the end of each expected call.
        center.post(c.name, c.object, Dictionary{{"Error", -47}});
        EXPECT_EQ(calls, c.expected) << c.name;
    }
}

TEST(NotificationCenter, ObservationsEndWithTheirOwnerAndListChangesDuringDeliveryAreSafe)
{
    NotificationCenter center;
    std::vector<int> calls;
    NotificationCenter::Observation second;
    NotificationCenter::Observation added;
    // The first handler removes the second and adds a third: the second is
    // skipped at once, the third hears only later posts.
    auto first = center.addObserver("N", nullptr, [&](Notification const&) {
        calls.push_back(1);
        second.remove();
        if (!added.active())
            added = center.addObserver("N", nullptr, [&](Notification const&) { calls.push_back(3); });
    });
    second = center.addObserver("N", nullptr, [&](Notification const&) { calls.push_back(2); });

    // The second handler was registered when this post began, but the first removes it before its
    // turn. The third is added during the same delivery and is first heard in the next post.
    center.post("N");
    EXPECT_EQ(calls, (std::vector<int>{1}));
    center.post("N");
    EXPECT_EQ(calls, (std::vector<int>{1, 1, 3}));

    {
        // Moving hands the registration over and leaves first inactive. When moved goes out of
        // scope at the end of the block the handler is gone, so the post after it reaches only the
        // third.
        NotificationCenter::Observation moved = std::move(first);
        EXPECT_FALSE(first.active());
        calls.clear();
        center.post("N");
        EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    }
    calls.clear();
    center.post("N");
    EXPECT_EQ(calls, (std::vector<int>{3}));

    // An observation may outlive its centre.
    auto orphan = std::make_unique<NotificationCenter>();
    NotificationCenter::Observation late = orphan->addObserver("N", nullptr, [](Notification const&) {});
    orphan.reset();
    // The centre is already destroyed, so the removal has to manage without it.
    late.remove();
}

TEST(NotificationCenter, HandlerFailureReachesThePoster)
{
    NotificationCenter center;
    auto const observation =
        center.addObserver("N", nullptr, [](Notification const&) { throw std::runtime_error("handler"); });
    EXPECT_THROW(center.post("N"), std::runtime_error);
}

TEST(NotificationCenter, APayloadTravelsAsItIsWhileTheSenderStillFilters)
{
    // The subject of the notification is a record, not the sender.
    struct Batch {
        std::vector<int> items;
    };
    NotificationCenter center;
    int const worker = 0, otherWorker = 0;
    std::vector<int> seen;
    auto const observation = center.addObserver("Added", &worker, [&](Notification const& note) {
        // The pointer form of any_cast gives null for a payload of another type instead of
        // throwing, so a mismatch shows up as a failed assertion in the handler.
        Batch const* batch = std::any_cast<Batch>(&note.payload);
        ASSERT_NE(batch, nullptr);
        seen.insert(seen.end(), batch->items.begin(), batch->items.end());
    });
    center.post(Notification{"Added", &worker, {}, Batch{{1, 2}}});
    center.post(Notification{"Added", &otherWorker, {}, Batch{{3}}});
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(NotificationCenter, PostsFromManyThreadsWhileObserversComeAndGo)
{
    NotificationCenter center;
    // Four threads post at once and may run the handler at the same time, so the counter has to be
    // atomic.
    std::atomic<int> steady{0};
    auto const fixed = center.addObserver("N", nullptr, [&](Notification const&) { ++steady; });
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        // Each turn registers an observer and removes it again at the closing brace, so the list
        // keeps changing while the posters deliver from it.
        while (!stop) {
            auto const transient = center.addObserver("N", nullptr, [](Notification const&) {});
        }
    });
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                center.post("N");
        });
    for (std::thread& poster : posters)
        poster.join();
    // The churn is stopped only after the posters have finished, so that it can overlap with all
    // of their posts.
    stop = true;
    churn.join();
    // 4 threads x 2000 posts: the fixed observer may neither miss a post nor hear one twice while
    // others come and go.
    EXPECT_EQ(steady, 8000);
}

namespace {

// "display" follows from "points".
struct Points : Observable {
    std::span<KeyDependency const> keyDependencies() const override
    {
        // The array is static because the span only refers to it and must stay valid after the
        // return.
        static KeyDependency const dependencies[] = {{"display", "points"}};
        return dependencies;
    }
};

} // namespace

TEST(Observable, TellsObserversOfAKeyAndOfTheKeysThatFollowFromIt)
{
    Points object;
    std::vector<std::string> told;
    auto const record = [&](std::string label) {
        return [&told, label](Observable::Change const& change) {
            told.push_back(label + ":" + change.key + (change.prior ? ":will" : ":did"));
        };
    };
    // The last argument asks to be told before the change as well, so only this observer reports
    // ":will".
    std::uint64_t const points = object.addObserver("points", record("p"), true);
    object.addObserver("display", record("d"));
    object.addObserver("other", record("o"));
    object.willChangeValueForKey("points");
    object.didChangeValueForKey("points");
    object.bindingChangedForKey("display");
    object.removeObserver(points);
    object.didChangeValueForKey("points");
    // The first did tells p and then d through the dependency, the binding change tells d alone,
    // and the last did finds p removed and tells d again. The observer of "other" is not told.
    EXPECT_EQ(told, (std::vector<std::string>{"p:points:will", "p:points:did", "d:display:did", "d:display:did",
                                              "d:display:did"}));
    // An observer may remove itself while it is told; a copy of the object
    // takes no observers with it.
    std::uint64_t self = 0;
    // self is captured by reference because it gets its value only when addObserver returns. A
    // copy would still hold 0 and remove nothing.
    self = object.addObserver("other", [&](Observable::Change const&) { object.removeObserver(self); });
    object.didChangeValueForKey("other");
    Points const copy = object;
    told.clear();
    // The original still has its "display" observer, so an entry in told would mean that the copy
    // had taken it along.
    copy.didChangeValueForKey("points");
    EXPECT_TRUE(told.empty());
}
