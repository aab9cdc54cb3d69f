// The per-source worker: where scheduling puts items, what queries answer,
// cancellation, progress, failure and suspension, a dead worker, stopping,
// the clips' task sets, and many threads at once. Items that must be inside
// perform at a moment wait at a gate; events are awaited on a condition
// variable, never by sleeping.
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/sources/MXFSource.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Bounds a wait that never ends only when the code under test is broken.
constexpr auto generous = 60s;

// Declared before the worker that passes it, so that it outlives the thread.
struct Gate {
    // Guards entered and open; both change only under it, so a waiter cannot miss the change it
    // waits for.
    std::mutex mutex;
    std::condition_variable changed;
    // Counts arrivals and never goes down, so an item that has already left still counts towards
    // waitEntered.
    int entered = 0;
    bool open = false;

    // Called on the thread that runs the item. It announces the arrival first and blocks
    // afterwards, so a test woken by waitEntered knows the caller is already inside. Once the gate
    // is open it stays open, and later callers pass without stopping.
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++entered;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    bool waitEntered(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns false when the time runs out, so a test reports a failure instead of hanging.
        return changed.wait_for(lock, generous, [&] { return entered >= count; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Items of a small class tree: P, its subclass PChild, and Q.
class P : public LumoWorkItem {
    // The macro names the item class and its parent. These tests take the parent given here, not
    // the C++ base, as the one that decides which items match a class.
    LUMO_WORK_ITEM_CLASS(P, LumoWorkItem)
public:
    // The gate is borrowed: it must outlive each perform that may still reach it.
    explicit P(std::shared_ptr<LumoMediaObject> file = nullptr, Gate* gate = nullptr)
        : LumoWorkItem(std::move(file)), gate_(gate)
    {
    }
    void perform() override
    {
        // Counted before the gate, so an item held there already shows 1. A test that wants to
        // prove an item was never run compares with 0.
        ++performed;
        if (gate_ != nullptr)
            gate_->pass();
        // Runs after the gate, so a held item raises only once it has been released.
        if (failure)
            failure();
    }
    std::atomic<int> performed{0};
    // Not synchronised, unlike performed: set it before the item is scheduled, because the
    // worker's thread reads it.
    std::function<void()> failure;

private:
    Gate* gate_;
};

class PChild : public P {
    LUMO_WORK_ITEM_CLASS(PChild, P)
public:
    using P::P;
};

class Q : public P {
    // Q inherits P's code but declares LumoWorkItem as its parent, so in the item class tree it
    // stands beside P and not below it. A query for P must skip Q items, and a Q ends a leading
    // run of P in the queue. Naming P here would change the expected results in the tests below.
    LUMO_WORK_ITEM_CLASS(Q, LumoWorkItem)
public:
    using P::P;
};

// Keeps identifiers instead of items, so a recorded event neither prolongs an item's life nor
// changes with it. The order is filled only for an Added event.
struct Event {
    std::string name;
    std::vector<std::int32_t> items;
    std::vector<LumoWorkItemOrder> order;
};

// Counts events, not mentions: an event that lists the identifier twice still adds one. It takes
// no lock, so the caller must hold the one that guards the vector or pass a copy.
int countIn(std::vector<Event> const& events, std::string const& name, std::int32_t item)
{
    int n = 0;
    for (Event const& event : events)
        if (event.name == name && std::find(event.items.begin(), event.items.end(), item) != event.items.end())
            ++n;
    return n;
}

// Maps the posted name to the short form used in the expected lines. A name that is not in the
// table comes back unchanged, so an unexpected notification shows up in a comparison instead of
// vanishing.
std::string shortName(std::string const& name)
{
    for (auto const& [full, brief] : std::map<std::string, std::string>{
             {kLumoConversionWorkerWorkItemsAdded, "Added"},
             {kLumoConversionWorkerWorkItemStarted, "Started"},
             {kLumoConversionWorkerWorkItemProgress, "Progress"},
             {kLumoConversionWorkerWorkItemFailed, "Failed"},
             {kLumoConversionWorkerWorkItemsFinished, "Finished"},
             {kLumoConversionWorkerWorkItemSampleReference, "SampleReference"}})
        if (full == name)
            return brief;
    return name;
}

// Everything a private centre delivers, in order, from any thread.
class Events {
public:
    // The observer runs on whichever thread posts, so it builds the event from locals alone and
    // takes the lock just to append it.
    Events()
        : observation_(center.addObserver("", nullptr, [this](Foundation::Notification const& note) {
              Event event{shortName(note.name), {}, {}};
              // The pointer form of any_cast gives null when the payload has another type, so at
              // most one of the three branches applies and a payload of some other kind is
              // recorded with no items.
              if (auto const* item = std::any_cast<std::shared_ptr<LumoWorkItem>>(&note.payload))
                  event.items.push_back((*item)->workItemID());
              if (auto const* items = std::any_cast<LumoWorkItems>(&note.payload))
                  for (auto const& item : *items)
                      event.items.push_back(item->workItemID());
              if (auto const* added = std::any_cast<LumoWorkItemsAddedInfo>(&note.payload)) {
                  for (auto const& item : added->workitems)
                      event.items.push_back(item->workItemID());
                  event.order = added->order;
              }
              std::lock_guard<std::mutex> lock(mutex_);
              events_.push_back(std::move(event));
              changed_.notify_all();
          }))
    {
    }

    // Hands out a copy made under the lock, so a test can walk through it while the workers go on
    // posting.
    std::vector<Event> events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    // "Name id id ..." per event, ids as given by `label`.
    std::vector<std::string> lines(std::function<std::string(std::int32_t)> const& label) const
    {
        std::vector<std::string> text;
        for (Event const& event : events()) {
            std::string line = event.name;
            for (std::int32_t id : event.items)
                line += " " + label(id);
            text.push_back(line);
        }
        return text;
    }
    // A snapshot of this moment. For an event that another thread has yet to post, call waitFor
    // first.
    int count(std::string const& name, std::int32_t item) const { return countIn(events(), name, item); }
    // Waits until the item has an event of that name.
    bool waitFor(std::string const& name, std::int32_t item) const
    {
        // Looks at events_ directly because the lock is already held here; going through events()
        // or count() would lock the same mutex twice.
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, generous, [&] { return countIn(events_, name, item) > 0; });
    }
    // Forgets what came before, so later counts start at nought. A waitFor after this no longer
    // sees an event that was recorded earlier.
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

    // Declared first, because the observer is registered with it during construction and it must
    // outlive the observation.
    Foundation::NotificationCenter center;

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
    // Declared last: the observer can fire as soon as it is registered, so the mutex, the
    // condition and the vector must exist by then, and at the end it goes before they do.
    Foundation::NotificationCenter::Observation observation_;
};

// A worker on the events' centre that is stopped, and waited for, at the end.
struct Worker {
    // Replaces whatever centre the caller's environment had, so the worker posts to the given
    // events. These must be declared before the worker, as it keeps posting until its thread has
    // ended.
    explicit Worker(Events& events, LumoConversionWorker::Environment environment = {})
    {
        environment.center = &events.center;
        worker = LumoConversionWorker::create(nullptr, std::move(environment));
    }
    // Waiting as well as stopping matters: objects declared before this one, such as gates and
    // events, may be destroyed right after it. An item still held at a closed gate would keep the
    // wait from ending, so a gate has to be released first.
    ~Worker()
    {
        worker->stop();
        worker->waitUntilStopped();
    }
    LumoConversionWorker* operator->() const { return worker.get(); }
    std::shared_ptr<LumoConversionWorker> worker;
};

// Starts at 1 because index 0 is the item being performed. The walk ends at the first null, which
// is what an index past the end gives. The indexes are asked one by one, so the result is a
// consistent picture only while nothing else changes the queue.
std::vector<std::int32_t> queueOf(LumoConversionWorker const& worker)
{
    std::vector<std::int32_t> ids;
    for (long i = 1; auto const item = worker.workItemAtIndex(i); ++i)
        ids.push_back(item->workItemID());
    return ids;
}

// Takes the gate first, as most callers have no clip, and returns the concrete type so that a test
// can set failure and read performed.
template <class T = P>
std::shared_ptr<T> item(Gate* gate = nullptr, std::shared_ptr<LumoMediaObject> file = nullptr)
{
    return std::make_shared<T>(std::move(file), gate);
}

// A worker held busy with an item at a gate until the end.
struct BusyWorker {
    // Returns only once the busy item is inside perform. From then on whatever is scheduled stays
    // in the queue, and a test can check positions without racing the worker.
    BusyWorker() : worker(events), busy(item(&gate))
    {
        worker->scheduleWorkItem(busy);
        EXPECT_TRUE(gate.waitEntered(1));
    }
    ~BusyWorker()
    {
        // Cancelling comes before the release. The other way round, the freed worker could start
        // on the queued items before they were removed. A null class stands for all classes here.
        worker->cancelAllWorkItemsOfClass(nullptr);
        gate.release();
    }
    Events events;
    Gate gate;
    // Declared after events and gate, so it is destroyed first and its thread has ended before
    // either of them goes.
    Worker worker;
    std::shared_ptr<P> const busy;
};

std::vector<std::int32_t> idsOf(LumoWorkItems const& items)
{
    std::vector<std::int32_t> ids;
    for (auto const& i : items)
        ids.push_back(i->workItemID());
    return ids;
}

} // namespace

// Each case fills the queue by normal scheduling, adds more in the way under test and compares the
// resulting letters. The high-priority rule in the table is that new items go behind the unbroken
// run, at the front of the queue, of items that are of their class or a subclass.
TEST(LumoConversionWorker, SchedulingPutsItemsWhereTheirPriorityBelongs)
{
    using Schedule = std::function<void(LumoConversionWorker&, LumoWorkItems const&)>;
    Schedule const normal = [](LumoConversionWorker& w, LumoWorkItems const& i) { w.scheduleWorkItems(i); };
    Schedule const high = [](LumoConversionWorker& w, LumoWorkItems const& i) { w.scheduleHighPriorityWorkItems(i); };
    Schedule const superHigh = [](LumoConversionWorker& w, LumoWorkItems const& i) {
        w.scheduleSuperHighPriorityWorkItems(i);
    };
    // The two single-item forms use just the first item, so a case with highOne or superHighOne
    // must add exactly one letter.
    Schedule const highOne = [](LumoConversionWorker& w, LumoWorkItems const& i) {
        w.scheduleHighPriorityWorkItem(i.front());
    };
    Schedule const superHighOne = [](LumoConversionWorker& w, LumoWorkItems const& i) {
        w.scheduleSuperHighPriorityWorkItem(i.front());
    };
    // Queued letters (p, q, c: P, Q, PChild), what comes and how, and the
    // queue after; the worker is busy with another item throughout.
    struct Case {
        // Any letter other than q, n, c and m makes a P; n is a Q and m a PChild, named apart from
        // q and c so that the newcomer can be told from the queued ones. For "pPq" plus N, the run
        // of P is p and P, q ends it, and N lands third: "pPNq".
        char const* what;
        std::string queued, added;
        Schedule how;
        std::string expected;
    } const cases[] = {
        {"normal, then super high", "ABC", "X", superHighOne, "XABC"},
        {"a super high array ends up reversed", "ABC", "XY", superHigh, "YXABC"},
        {"high P behind the leading run of P", "pPq", "N", highOne, "pPNq"},
        {"high Q: no leading run of Q", "pPq", "n", highOne, "npPq"},
        {"high P after a subclass of P", "cPq", "N", highOne, "cPNq"},
        {"high P child: P is no PChild", "pPq", "m", highOne, "mpPq"},
        {"high array keeps its order behind the run", "pPq", "NO", high, "pPNOq"},
        {"high into an empty queue", "", "N", highOne, "N"},
        {"high behind a run that covers the queue", "pP", "N", highOne, "pPN"},
        {"normal array", "A", "BC", normal, "ABC"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh worker for each case, so nothing queued by one case can shift the positions in
        // the next.
        BusyWorker busyWorker;
        Worker const& worker = busyWorker.worker;
        std::map<std::int32_t, char> letters;
        auto const make = [&](char letter) -> std::shared_ptr<LumoWorkItem> {
            std::shared_ptr<LumoWorkItem> made = letter == 'q' || letter == 'n' ? std::shared_ptr<LumoWorkItem>(item<Q>())
                                                 : letter == 'c' || letter == 'm' ? std::shared_ptr<LumoWorkItem>(item<PChild>())
                                                                                  : std::shared_ptr<LumoWorkItem>(item<P>());
            // The identifier is what the queue is read back by, so it is tied to its letter here.
            letters[made->workItemID()] = letter;
            return made;
        };
        LumoWorkItems queued, added;
        for (char letter : c.queued)
            queued.push_back(make(letter));
        for (char letter : c.added)
            added.push_back(make(letter));
        // Normal scheduling appends, so the string reads from the front of the queue to its end.
        worker->scheduleWorkItems(queued);
        c.how(*worker.worker, added);
        std::string order;
        for (std::int32_t id : queueOf(*worker.worker))
            order += letters[id];
        EXPECT_EQ(order, c.expected);
        // Even super high priority goes only to the front of the queue; the item being performed
        // keeps index 0.
        EXPECT_EQ(worker->workItemAtIndex(0), busyWorker.busy);
    }
}

TEST(LumoConversionWorker, AddedTellsTheItemsAndTheWholeOrder)
{
    BusyWorker busyWorker;
    Events& events = busyWorker.events;
    Worker const& worker = busyWorker.worker;
    auto const a = item(), b = item(), c = item(), d = item();
    // Drops the events of the busy item, so the events counted below come from the two calls that
    // follow.
    events.clear();
    worker->scheduleWorkItems({a, b});
    worker->scheduleHighPriorityWorkItems({c, d});
    std::int32_t const g = busyWorker.busy->workItemID();
    // Read without waiting, which relies on Added being delivered before the scheduling call
    // returns. The busy worker posts nothing of its own meanwhile.
    std::vector<Event> const added = events.events();
    ASSERT_EQ(added.size(), 3u);
    // One per item for a normal array, one for a whole high-priority array.
    EXPECT_EQ(added[0].items, (std::vector<std::int32_t>{a->workItemID()}));
    // Position 0 is the item being performed. b is absent although it came in the same call,
    // because each item of a normal array is told of as it is added.
    EXPECT_EQ(added[0].order, (std::vector<LumoWorkItemOrder>{{0, g}, {1, a->workItemID()}}));
    EXPECT_EQ(added[1].order, (std::vector<LumoWorkItemOrder>{{0, g}, {1, a->workItemID()}, {2, b->workItemID()}}));
    // c and d come behind a and b in spite of their priority: all four are P, so the leading run
    // covers the whole queue.
    EXPECT_EQ(added[2].items, idsOf({c, d}));
    EXPECT_EQ(added[2].order, (std::vector<LumoWorkItemOrder>{{0, g},
                                                              {1, a->workItemID()},
                                                              {2, b->workItemID()},
                                                              {3, c->workItemID()},
                                                              {4, d->workItemID()}}));
    EXPECT_EQ(worker->calculateWorkItemOrder(), added[2].order);
    // Neither a null item nor an empty array adds anything, and neither posts an event.
    worker->scheduleWorkItem(nullptr);
    worker->scheduleWorkItems({});
    EXPECT_EQ(events.events().size(), 3u);
}

TEST(LumoConversionWorker, QueriesAnswerForTheCurrentAndTheQueuedItems)
{
    Events events;
    Gate gate;
    Worker worker(events);
    auto const clip = std::make_shared<LumoMediaObject>();
    auto const otherClip = std::make_shared<LumoMediaObject>();

    // Idle: nothing to cancel, and nothing posted for it.
    EXPECT_EQ(worker->cancelAllWorkItemsOfClass(nullptr), 0);
    EXPECT_TRUE(events.events().empty());
    EXPECT_EQ(worker->workItemAtIndex(0), nullptr);

    auto const running = item<PChild>(&gate, clip);
    worker->scheduleWorkItem(running);
    ASSERT_TRUE(gate.waitEntered(1));
    // Same class and clip as the running item, so it shows how queries and cancelling treat a
    // match that is both current and queued.
    auto const twin = item<PChild>(nullptr, clip);
    auto const other = item<Q>(nullptr, otherClip);
    worker->scheduleWorkItems({twin, other});
    struct Case {
        LumoWorkItemClass const* itemClass;
        LumoMediaObject const* file;
        // 2 when the item being performed matches, 1 when only a queued one does, 0 when none
        // does. The current item wins: the running PChild and its twin together still give 2. A
        // null class matches any class, but the last row shows that a null file does not match
        // items that have a clip.
        int has;
    } const cases[] = {
        {&PChild::itemClass, clip.get(), 2}, // also with its twin queued
        {&P::itemClass, clip.get(), 2},
        {nullptr, clip.get(), 2},
        {&Q::itemClass, clip.get(), 0},
        {&Q::itemClass, otherClip.get(), 1},
        {nullptr, otherClip.get(), 1},
        {&PChild::itemClass, otherClip.get(), 0},
        {&P::itemClass, nullptr, 0},
    };
    for (Case const& c : cases)
        EXPECT_EQ(worker->hasWorkItemOfClass(c.itemClass, c.file), c.has) << (c.itemClass ? c.itemClass->name : "any");

    EXPECT_EQ(worker->workItemAtIndex(0), running);
    EXPECT_EQ(worker->workItemAtIndex(1), twin);
    EXPECT_EQ(worker->workItemAtIndex(2), other);
    EXPECT_EQ(worker->workItemAtIndex(3), nullptr);
    EXPECT_EQ(worker->workItemAtIndex(-1), nullptr);
    EXPECT_EQ(worker->workItemWithID(other->workItemID()), other);
    EXPECT_EQ(worker->workItemWithID(running->workItemID()), running);
    EXPECT_EQ(worker->workItemWithID(-5), nullptr);
    EXPECT_EQ(worker->countWorkItems(), 3);
    // Counts the two PChild items, as a subclass belongs to P, and leaves out the Q.
    EXPECT_EQ(worker->countWorkingItemsOfClass(&P::itemClass), 2);
    // Here a null class matches nothing, unlike in hasWorkItemOfClass and
    // cancelAllWorkItemsOfClass.
    EXPECT_EQ(worker->countWorkingItemsOfClass(nullptr), 0);

    // The clips' task sets, in the order items were added.
    EXPECT_EQ(clip->workItemIDs(), idsOf({running, twin}));
    EXPECT_TRUE(clip->hasActiveTask());
    EXPECT_FALSE(otherClip->hasActiveTask());
    running->setWorker(nullptr); // progress without a worker: stored, not posted
    running->setProgress(33.9f);
    // 33.9 is cut down to 33, not rounded, before the clip reports it.
    EXPECT_FLOAT_EQ(clip->activeTaskProgress(), 33.0f);
    EXPECT_FLOAT_EQ(otherClip->activeTaskProgress(), 0.0f);
    EXPECT_EQ(events.count("Progress", running->workItemID()), 0);

    // The current item is only cancelled; the first queued match goes.
    worker->cancelWorkItemOfClass(&P::itemClass, clip.get());
    EXPECT_TRUE(running->cancelled());
    // The twin is gone, which leaves the running item and other. The working count below is 1
    // because it also leaves out the running item, which is cancelled but still inside perform.
    EXPECT_EQ(worker->countWorkItems(), 2);
    EXPECT_EQ(worker->countWorkingItems(), 1);
    EXPECT_TRUE(worker->hasWorkingItems());
    // The cancelled item stays in its clip's set until it has really finished.
    EXPECT_EQ(clip->workItemIDs(), idsOf({running}));
    // An item cancelled in the queue gets its Finished from the cancelling call, though it never
    // started.
    EXPECT_EQ(events.count("Finished", twin->workItemID()), 1);
    worker->cancelWorkItem(twin); // neither current nor queued any more: nothing
    EXPECT_EQ(events.count("Finished", twin->workItemID()), 1);

    // The cancelled current item finishes when perform returns: Finished,
    // never Failed.
    gate.release();
    ASSERT_TRUE(events.waitFor("Finished", running->workItemID()));
    ASSERT_TRUE(events.waitFor("Finished", other->workItemID()));
    EXPECT_EQ(events.count("Failed", running->workItemID()), 0);
    // The clips are read straight after the wait for Finished, so an item has to leave its clip's
    // set before that event is posted.
    EXPECT_EQ(clip->countTasks(), 0u);
    EXPECT_EQ(otherClip->countTasks(), 0u);
    EXPECT_EQ(twin->performed, 0);
}

TEST(LumoConversionWorker, ProgressIsWholePercentAndOnlyChangesArePosted)
{
    Events events;
    Worker worker(events);
    auto const one = item();
    // Attached by hand and never scheduled, so the events counted here come from setProgress
    // alone.
    one->setWorker(worker.worker);
    struct Step {
        float value;
        float stored;
        // The total so far, not the posts of this step. 42.7 is stored as 42 and posted as the
        // third; 42.2 also gives 42, which is no change, so the total stays 3. NAN is stored as 0
        // and posted as the fourth.
        int posts;
    } const steps[] = {{150, 100, 1}, {-3, 0, 2}, {42.7f, 42, 3}, {42.2f, 42, 3}, {NAN, 0, 4}};
    for (Step const& step : steps) {
        one->setProgress(step.value);
        EXPECT_FLOAT_EQ(one->progress(), step.stored) << step.value;
        EXPECT_EQ(events.count("Progress", one->workItemID()), step.posts) << step.value;
    }
}

TEST(LumoConversionWorker, AFailureSuspendsUntilClearedWhileSchedulingGoesOn)
{
    struct Case {
        char const* what;
        std::function<void()> raise;
        // What the item's exception must say afterwards. Only the system's own exception brings
        // its own name; the other two get a fixed one, and a thrown int has no text to pass on.
        std::string name, reason;
    } const cases[] = {
        {"the system's own", [] { throw Foundation::Exception("BadClip", "the clip is damaged"); }, "BadClip",
         "the clip is damaged"},
        {"a standard one", [] { throw std::runtime_error("disk full"); }, "std::exception", "disk full"},
        {"anything else", [] { throw 42; }, "Unknown exception", "Unknown exception"},
    };
    // Someone shows the failures and answers them.
    LumoConversionWorker::FailureAnswer const answer;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Events events;
        Worker worker(events);
        auto const failing = item(), later = item(), laterStill = item();
        failing->failure = c.raise;
        worker->scheduleWorkItem(failing);
        // The suspension must be in force before Finished is posted, otherwise the check that
        // follows could come too early.
        ASSERT_TRUE(events.waitFor("Finished", failing->workItemID()));
        EXPECT_TRUE(worker->suspended());
        ASSERT_TRUE(failing->exception());
        EXPECT_EQ(failing->exception()->name(), c.name);
        EXPECT_EQ(failing->exception()->reason(), c.reason);

        // Work asked for now is queued and told, and waits.
        worker->scheduleWorkItems({later, laterStill});
        // Both items wait in the queue and none is being performed, so index 0 is empty and the
        // queue still starts at 1.
        EXPECT_EQ(worker->countWorkItems(), 2);
        EXPECT_EQ(worker->workItemAtIndex(0), nullptr);
        EXPECT_EQ(worker->workItemAtIndex(1), later);
        worker->clearSuspended();
        ASSERT_TRUE(events.waitFor("Finished", laterStill->workItemID()));
        auto const label = [&](std::int32_t id) {
            return id == failing->workItemID() ? "F" : id == later->workItemID() ? "L" : "M";
        };
        // The whole sequence is fixed. The failing item posts Failed before Finished, both Added
        // events come while the worker is suspended, and nothing starts until clearSuspended.
        EXPECT_EQ(events.lines(label), (std::vector<std::string>{"Added F", "Started F", "Failed F", "Finished F",
                                                                 "Added L", "Added M", "Started L", "Finished L",
                                                                 "Started M", "Finished M"}));
        EXPECT_FALSE(worker->suspended());
        EXPECT_EQ(later->performed, 1);
    }
}

// A failure nobody is there to answer never leaves the worker waiting: with
// no answer living it is told and the worker goes on at once; when the last
// answer ends, the workers it left suspended go on.
TEST(LumoConversionWorker, NoWorkerStaysSuspendedWithNobodyToAnswer)
{
    {
        Events events;
        Worker worker(events);
        auto const failing = item(), later = item();
        failing->failure = [] { throw Foundation::Exception("Full", "database or disk is full"); };
        // No answer is alive in this block, so the second item has to run without any call to
        // clearSuspended.
        worker->scheduleWorkItems({failing, later});
        ASSERT_TRUE(events.waitFor("Finished", later->workItemID()));
        EXPECT_FALSE(worker->suspended());
        EXPECT_EQ(later->performed, 1);
        // Going on at once does not hide the failure: it is still posted, once.
        EXPECT_EQ(events.count("Failed", failing->workItemID()), 1);
    }
    {
        Events events;
        Worker worker(events);
        auto const failing = item(), later = item();
        failing->failure = [] { throw Foundation::Exception("Full", "database or disk is full"); };
        // Held by pointer so that the test can end it at a chosen moment, after the worker has
        // been suspended and given more work.
        auto answer = std::make_unique<LumoConversionWorker::FailureAnswer>();
        {
            // A second one ending leaves the first still answering.
            LumoConversionWorker::FailureAnswer const other;
        }
        worker->scheduleWorkItem(failing);
        ASSERT_TRUE(events.waitFor("Finished", failing->workItemID()));
        EXPECT_TRUE(worker->suspended());
        worker->scheduleWorkItem(later);
        // Ends the last answer, and this alone must set the worker going: nothing here calls
        // clearSuspended.
        answer.reset();
        ASSERT_TRUE(events.waitFor("Finished", later->workItemID()));
        EXPECT_FALSE(worker->suspended());
        EXPECT_EQ(later->performed, 1);
    }
}

TEST(LumoConversionWorker, AWorkerThatCannotRunFailsEveryItemAndIsWaitedForByNobody)
{
    // The movie layer refuses the thread; an item queued before it knows.
    {
        Events events;
        Gate entering;
        LumoConversionWorker::Environment environment;
        // Holds the worker's thread before it reports the refusal, so that early is queued while
        // the worker still looks able to run. The value returned appears at the end of the
        // failure's reason.
        environment.enterMovies = [&] {
            entering.pass();
            return -108;
        };
        Worker worker(events, environment);
        auto const early = item(), late = item();
        ASSERT_TRUE(entering.waitEntered(1));
        worker->scheduleWorkItem(early);
        entering.release();
        // Returns although nobody called stop, because the thread ends by itself after the
        // refusal.
        worker->waitUntilStopped();
        EXPECT_TRUE(worker->dead());
        // The thread has gone by now, so this call must itself fail the item; the checks below
        // read the result without waiting.
        worker->scheduleWorkItem(late);
        for (auto const& i : {early, late}) {
            ASSERT_TRUE(i->exception());
            EXPECT_EQ(i->exception()->reason(), "Failed to initialise QuickTime on thread: -108");
            EXPECT_EQ(events.count("Failed", i->workItemID()), 1);
            EXPECT_EQ(events.count("Finished", i->workItemID()), 1);
            EXPECT_EQ(i->performed, 0);
        }
        EXPECT_EQ(worker->countWorkItems(), 0);
    }
    // The thread cannot start.
    {
        Events events;
        LumoConversionWorker::Environment environment;
        // Takes the place of starting a thread and throws as the standard library does when the
        // system has none to give. Constructing the worker must survive this.
        environment.startThread = [](std::function<void()>) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        };
        Worker worker(events, environment);
        auto const one = item();
        worker->scheduleHighPriorityWorkItems({one});
        ASSERT_TRUE(one->exception());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The rest of the reason comes from the system and differs between platforms.
        EXPECT_EQ(one->exception()->reason().rfind("Failed to start the worker thread: ", 0), 0u);
        // With no thread the item is never queued or started, so neither Added nor Started
        // appears.
        EXPECT_EQ(events.lines([](std::int32_t) { return "I"; }), (std::vector<std::string>{"Failed I", "Finished I"}));
    }
}

TEST(LumoConversionWorker, AnObserverThatRaisesStopsNeitherTheWorkerNorTheOthers)
{
    Events events;
    // The returned observation is kept for the whole test, and it shares the centre with the
    // recording observer of Events, which must go on receiving.
    auto const raising = events.center.addObserver("", nullptr, [](Foundation::Notification const&) {
        throw std::runtime_error("observer trouble");
    });
    Worker worker(events);
    auto const first = item(), second = item();
    // Started before anything is scheduled, so that the log of the first Started event is caught
    // as well.
    testing::internal::CaptureStderr();
    worker->scheduleWorkItems({first, second});
    ASSERT_TRUE(events.waitFor("Finished", second->workItemID()));
    std::string const logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first->performed, 1);
    EXPECT_EQ(second->performed, 1);
    EXPECT_NE(logged.find("An observer of kLumoConversionWorkerWorkItemStarted raised: observer trouble"),
              std::string::npos)
        << logged;
}

TEST(LumoConversionWorker, StopLeavesQueuedItemsUnperformedAndUnreported)
{
    Events events;
    Gate gate;
    Worker worker(events);
    auto const busy = item(&gate), queued = item();
    worker->scheduleWorkItems({busy, queued});
    ASSERT_TRUE(gate.waitEntered(1));
    // Must come before the release: the worker then finds the stop when perform returns and takes
    // nothing more. It does not wait for the busy item, or the test would block here with the gate
    // closed.
    worker->stop();
    gate.release();
    worker->waitUntilStopped();
    EXPECT_EQ(queued->performed, 0);
    EXPECT_EQ(events.count("Started", queued->workItemID()), 0);
    EXPECT_EQ(events.count("Finished", queued->workItemID()), 0);
    // The item being performed when the stop came still ends normally and is reported.
    EXPECT_EQ(events.count("Finished", busy->workItemID()), 1);
}

TEST(LumoConversionWorker, IdentifiersAndTrackers)
{
    Events events;
    Worker first(events), second(events);
    // Identifiers are handed out one after another across workers, so nothing else may create a
    // worker between these two.
    EXPECT_EQ(second->workerID(), first->workerID() + 1);
    auto const a = item(), b = item();
    EXPECT_EQ(b->workItemID(), a->workItemID() + 1);
    first->scheduleWorkItem(a);
    ASSERT_TRUE(events.waitFor("Finished", a->workItemID()));
    // Taken after the item has finished and still names its worker.
    Foundation::Dictionary const tracker = a->tracker();
    EXPECT_EQ(LumoWorkItemTrackerAccessors::workItemID(tracker), a->workItemID());
    EXPECT_EQ(LumoWorkItemTrackerAccessors::workerID(tracker), first->workerID());
    // Kept as first built, whatever the worker later.
    a->setWorker(second.worker);
    EXPECT_EQ(a->tracker(), tracker);
    // b was never given to a worker, which reads as 0, as does a missing entry in an empty tracker
    // below.
    EXPECT_EQ(LumoWorkItemTrackerAccessors::workerID(b->tracker()), 0);
    EXPECT_EQ(LumoWorkItemTrackerAccessors::workItemID({}), 0);
}

TEST(LumoConversionWorker, SourcesRunSideBySideAndEachOneItemAtATime)
{
    Events events;
    Gate gate;
    Worker left(events), right(events);
    LumoWorkItems leftItems, rightItems;
    for (int i = 0; i < 3; ++i) {
        // All six items share one gate, so the count of arrivals covers both workers.
        leftItems.push_back(item(&gate));
        rightItems.push_back(item(&gate));
    }
    left->scheduleWorkItems(leftItems);
    right->scheduleWorkItems(rightItems);
    // Both sources are inside an item at once: they overlap in time. Each
    // is held inside its first, so neither has started its second.
    ASSERT_TRUE(gate.waitEntered(2));
    EXPECT_EQ(left->workItemAtIndex(0), leftItems[0]);
    EXPECT_EQ(right->workItemAtIndex(0), rightItems[0]);
    EXPECT_EQ(events.count("Started", leftItems[1]->workItemID()), 0);
    EXPECT_EQ(events.count("Started", rightItems[1]->workItemID()), 0);
    // Opens the gate for good, so the four items still queued run through without stopping.
    gate.release();
    ASSERT_TRUE(events.waitFor("Finished", leftItems.back()->workItemID()));
    ASSERT_TRUE(events.waitFor("Finished", rightItems.back()->workItemID()));
    // Each source's Started and Finished alternate: one item at a time.
    for (LumoWorkItems const* items : {&leftItems, &rightItems}) {
        std::vector<std::int32_t> const ids = idsOf(*items);
        // Built from first letters, S or F, for this source's items only. Two items overlapping
        // would give "SS" somewhere in it.
        std::string sequence;
        for (Event const& event : events.events())
            if ((event.name == "Started" || event.name == "Finished") && event.items.size() == 1 &&
                std::find(ids.begin(), ids.end(), event.items.front()) != ids.end())
                sequence += event.name.front();
        EXPECT_EQ(sequence, "SFSFSF");
    }
}

TEST(LumoConversionWorker, ManyThreadsScheduleCancelAndAskWhileItemsFail)
{
    constexpr int itemCount = 2000, threadCount = 4, workerCount = 3;
    Events events;
    // Held by pointer because copying a Worker would share the same worker, and the destructor of
    // either copy would stop it.
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < workerCount; ++i)
        workers.push_back(std::make_unique<Worker>(events));

    // Failures are cleared by a thread of their own, as the application
    // clears them after showing them.
    std::mutex mutex;
    std::condition_variable changed;
    // Plain pointers are enough as the workers are destroyed only after the clearer has been
    // joined.
    std::vector<LumoConversionWorker*> toClear;
    // Finished events per item. The size gives the number of different items done, and the values
    // show whether one was reported twice.
    std::map<std::int32_t, int> finished;
    bool ending = false;
    auto const failedObservation =
        events.center.addObserver(kLumoConversionWorkerWorkItemFailed, nullptr, [&](Foundation::Notification const& n) {
            auto const failed = std::any_cast<std::shared_ptr<LumoWorkItem>>(n.payload);
            std::lock_guard<std::mutex> lock(mutex);
            toClear.push_back(failed->worker().get());
            changed.notify_all();
        });
    auto const finishedObservation = events.center.addObserver(
        kLumoConversionWorkerWorkItemsFinished, nullptr, [&](Foundation::Notification const& n) {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto const& done : std::any_cast<LumoWorkItems>(n.payload))
                ++finished[done->workItemID()];
            changed.notify_all();
        });
    // Leaves only when ending is set and the list is empty, so a failure already noted is still
    // cleared.
    std::thread clearer([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return ending || !toClear.empty(); });
            if (toClear.empty())
                return;
            LumoConversionWorker* const worker = toClear.back();
            toClear.pop_back();
            // Unlocked during the call, because the observers above take the same mutex on the
            // workers' threads and must not be blocked by it.
            lock.unlock();
            worker->clearSuspended();
            lock.lock();
        }
    });

    // Filled completely before the threads start and only read by them, so the vector itself needs
    // no lock.
    std::vector<std::shared_ptr<P>> all;
    for (int i = 0; i < itemCount; ++i) {
        all.push_back(item());
        // Items 0, 37, 74 and so on up to 1998 fail, 55 in all.
        if (i % 37 == 0)
            all.back()->failure = [] { throw std::runtime_error("planned"); };
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            // Seeded with the thread's number: each thread makes the same choices in every run,
            // while the way the threads interleave still varies.
            std::mt19937 random(static_cast<unsigned>(t));
            // Thread t takes t, t + 4, t + 8 and so on, so each item is scheduled once, by one
            // thread. As 4 and 3 share no factor, each thread also moves through all three
            // workers.
            for (int i = t; i < itemCount; i += threadCount) {
                LumoConversionWorker& worker = *workers[static_cast<std::size_t>(i % workerCount)]->worker;
                switch (random() % 3) {
                case 0:
                    worker.scheduleWorkItem(all[static_cast<std::size_t>(i)]);
                    break;
                case 1:
                    worker.scheduleHighPriorityWorkItem(all[static_cast<std::size_t>(i)]);
                    break;
                default:
                    worker.scheduleSuperHighPriorityWorkItem(all[static_cast<std::size_t>(i)]);
                }
                if (random() % 5 == 0) {
                    // Eight back is still this thread's own item, since 8 is a multiple of 4, and
                    // so it has already been scheduled. At i = 13 thread 1 cancels item 5 on
                    // worker 2, while 13 went to worker 1. The item may be queued, running or done
                    // by then, and each case must be harmless to the count.
                    int const earlier = i >= 8 ? i - 8 : i;
                    workers[static_cast<std::size_t>(earlier % workerCount)]->worker->cancelWorkItem(
                        all[static_cast<std::size_t>(earlier)]);
                }
                if (random() % 50 == 0)
                    worker.cancelAllWorkItemsOfClass(&Q::itemClass); // none are Q
                (void)worker.countWorkingItems();
                (void)worker.workItemAtIndex(static_cast<long>(random() % 4));
                (void)worker.hasWorkItemOfClass(&P::itemClass, nullptr);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, generous, [&] { return finished.size() == std::size_t{itemCount}; }));
        // Set under the mutex, and even when the wait above has failed, so that the clearer always
        // wakes and can be joined.
        ending = true;
        changed.notify_all();
    }
    clearer.join();
    workers.clear(); // stopped and ended before what their observers use goes
    for (auto const& i : all) {
        // Exactly one Finished for each item, whether it was performed, failed or was cancelled.
        // The map is read without the lock because the threads that wrote to it have ended.
        EXPECT_EQ(finished[i->workItemID()], 1);
        // 0 is allowed for an item cancelled while it was still queued.
        EXPECT_LE(i->performed, 1);
    }
}
