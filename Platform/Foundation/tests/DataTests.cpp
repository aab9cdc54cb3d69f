/*
 * Checks a byte container whose copies share one buffer until one of them changes, and a pool that
 * gets such buffers back for reuse. The address from data() serves as a buffer's identity: the
 * same address shows that storage was adopted or reused, a different one that it was not. The pool
 * test is one long sequence in which later steps use the buffers that earlier ones left waiting,
 * so its order matters.
 */
#include "Foundation/Data.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Foundation;

TEST(Data, CopiesShareOneBufferAndAChangeTouchesOnlyTheChangedValue)
{
    std::vector<std::uint8_t> bytes{1, 2, 3};
    std::uint8_t const* const storage = bytes.data();
    Data original(std::move(bytes));
    // Taken over, not copied.
    EXPECT_EQ(original.data(), storage);
    Data copy = original;
    EXPECT_TRUE(copy.sharesBytesWith(original));

    // Each change runs on a fresh copy that still shares the original's buffer. The append and
    // insert cases also take their source from the value being changed: inserting {1, 2, 3} into
    // itself at position 1 gives {1, 1, 2, 3, 2, 3}, so the source must stay readable while the
    // buffer is replaced.
    struct Change {
        char const* what;
        void (*apply)(Data&);
        Data expected;
    } const changes[] = {
        {"push_back", [](Data& d) { d.push_back(4); }, Data{1, 2, 3, 4}},
        {"append", [](Data& d) { d.append(d.data(), 2); }, Data{1, 2, 3, 1, 2}},
        {"insert", [](Data& d) { d.insert(d.begin() + 1, d.begin(), d.end()); }, Data{1, 1, 2, 3, 2, 3}},
        {"reserve", [](Data& d) { d.reserve(100); }, Data{1, 2, 3}},
        {"resize", [](Data& d) { d.resize(1); }, Data{1}},
        {"byte", [](Data& d) { d.mutableData()[0] = 9; }, Data{9, 2, 3}},
        {"clear", [](Data& d) { d.clear(); }, Data{}},
    };
    for (Change const& change : changes) {
        SCOPED_TRACE(change.what);
        Data changed = original;
        change.apply(changed);
        EXPECT_EQ(changed, change.expected);
        EXPECT_EQ(original, (Data{1, 2, 3}));
        EXPECT_EQ(original.data(), storage);
    }
    // A value alone with its own buffer changes it in place.
    Data alone(std::vector<std::uint8_t>{5, 6});
    std::uint8_t const* const before = alone.data();
    alone.mutableData()[1] = 7;
    EXPECT_EQ(alone.data(), before);
    EXPECT_EQ(alone, (Data{5, 7}));

    Data moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_TRUE(moved.sharesBytesWith(original));
}

TEST(Data, ComparesByContentAndOrdersLikeAVector)
{
    EXPECT_EQ(Data({1, 2}), Data(std::vector<std::uint8_t>{1, 2}));
    EXPECT_NE(Data({1, 2}), Data({1, 2, 0}));
    EXPECT_LT(Data({1, 2}), Data({1, 2, 0}));
    EXPECT_LT(Data({1, 2}), Data({1, 3}));
    EXPECT_LT(Data(), Data({0}));
    EXPECT_EQ(Data(3, 0xAB), Data({0xAB, 0xAB, 0xAB}));
    EXPECT_EQ(static_cast<std::vector<std::uint8_t>>(Data({4, 5})), (std::vector<std::uint8_t>{4, 5}));
    EXPECT_EQ(Data({4, 5}).at(1), 5);
    EXPECT_THROW(Data({4, 5}).at(2), std::out_of_range);
}

TEST(Data, AValueOverAnOwnersOctetsKeepsTheOwnerAlive)
{
    auto owner = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{7, 8, 9});
    std::weak_ptr<std::vector<std::uint8_t>> const watch = owner;
    // The value covers one octet at offset 1, the 8, but holds the whole vector alive through the
    // shared pointer.
    Data middle(owner, owner->data() + 1, 1);
    owner.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(middle, (Data{8}));
    middle = Data();
    EXPECT_TRUE(watch.expired());
}

TEST(DataPool, StorageComesBackWhenTheLastCopyGoesOnAnyThread)
{
    std::shared_ptr<DataPool> pool = DataPool::create(2);
    Data first = pool->copy(std::vector<std::uint8_t>(1000, 1).data(), 1000);
    std::uint8_t const* const storage = first.data();
    Data retained = first;
    first = Data();
    // Still referred to: not reused.
    EXPECT_EQ(pool->keptCount(), 0u);
    // retained still refers to the first buffer, so the pool has to provide another even though
    // 500 bytes would fit in it.
    Data const second = pool->make(500, [](std::uint8_t* to) { std::fill(to, to + 500, 2); });
    EXPECT_NE(second.data(), storage);
    EXPECT_EQ(retained, Data(1000, 1));

    // The last reference goes on the other thread. The join makes sure that the buffer is back
    // before the count is read.
    std::thread([moved = std::move(retained)]() mutable { moved = Data(); }).join();
    ASSERT_EQ(pool->keptCount(), 1u);
    // The vector comes back emptied but with its old storage, so filling it up to 1000 bytes needs
    // no new allocation.
    std::vector<std::uint8_t> const spare = pool->spare();
    EXPECT_TRUE(spare.empty());
    EXPECT_EQ(spare.data(), storage);
    EXPECT_GE(spare.capacity(), 1000u);

    // At most `kept` buffers wait.
    {
        // All four buffers are in use at once and are released together, so four come back and
        // only two are kept.
        std::vector<Data> many;
        for (int i = 0; i < 4; ++i)
            many.push_back(pool->make(10, [](std::uint8_t* to) { std::fill(to, to + 10, 3); }));
    }
    EXPECT_EQ(pool->keptCount(), 2u);

    // A collector's vector is taken as it is and given a spare in its place.
    std::vector<std::uint8_t> collecting{1, 2, 3};
    std::uint8_t const* const collected = collecting.data();
    Data const taken = pool->take(collecting);
    EXPECT_EQ(taken.data(), collected);
    EXPECT_EQ(taken, (Data{1, 2, 3}));
    EXPECT_TRUE(collecting.empty());
    EXPECT_GE(collecting.capacity(), 10u);

    // For a collector that writes over what it gets, the spare keeps the
    // length it came back with, the longest kept.
    {
        // Both values live at the same time and so have separate buffers, which return with
        // lengths 300 and 700. The longer one is handed out below with its old fives still in it.
        Data const shorter = pool->make(300, [](std::uint8_t* to) { std::fill(to, to + 300, 4); });
        Data const longer = pool->make(700, [](std::uint8_t* to) { std::fill(to, to + 700, 5); });
    }
    std::vector<std::uint8_t> overwriting{1};
    Data const overwritten = pool->takeForOverwrite(overwriting);
    EXPECT_EQ(overwriting, std::vector<std::uint8_t>(700, 5));

    // Values may outlive their pool.
    Data survivor = pool->make(3, [](std::uint8_t* to) { std::fill(to, to + 3, 6); });
    // The weak pointer shows that a value in use does not keep its pool alive. Releasing the
    // survivor afterwards must therefore work without a pool to return to.
    std::weak_ptr<DataPool> const watch = pool;
    pool.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(survivor, Data(3, 6));
    survivor = Data();
}
