// The handle table: numbering, lookups of unknown, dead and held objects,
// erasing, the kind check and the warning for handles never released.
#include "ZentSDK/API/object_map.h"

#include "ZentSDK/API/cast.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/TestSupport/XMLFailure.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

using ZENTCORE::object;
using ZENTCORE::object_map;

namespace {

// Checks a table that hands out integer handles for shared objects without keeping those objects
// alive. insert gives an object its number, find turns the number back into a shared pointer, cast
// narrows that pointer to an expected kind, and erase drops the entry. Ownership stays with the
// shared pointers outside the table, so a test ends an object's life by resetting them and then
// looks at how the dead entry is treated. Failures are caught by sdkFailure and compared by code,
// text and place.
struct Volume : object {};
struct File : object {};

} // namespace

TEST(ObjectMap, HandlesCountFromZeroAndAreNeverReused)
{
    object_map map;
    auto a = std::make_shared<Volume>();
    auto const b = std::make_shared<File>();
    auto const c = std::make_shared<File>();
    EXPECT_EQ(a->handle(), -1);
    EXPECT_EQ(map.insert(a), 0);
    EXPECT_EQ(map.insert(b), 1);
    EXPECT_EQ(a->handle(), 0);
    EXPECT_EQ(map.find(1), b);

    // Inserting again is refused and changes nothing.
    SDKFailure const twice = sdkFailure([&] { map.insert(a); });
    EXPECT_EQ(twice.code, -1);
    EXPECT_EQ(twice.text, "Internal ZentSDK error (cannot insert an object that already has a handle)");
    EXPECT_EQ(a->handle(), 0);
    EXPECT_EQ(map.size(), 2u);

    a.reset();
    // The object had to be let go first, because erase refuses one that somebody else still holds.
    // Number 0 is not given out again: the next insert returns 2, and the size of 2 counts handles
    // 1 and 2.
    map.erase(0);
    EXPECT_EQ(map.insert(c), 2);
    EXPECT_EQ(map.size(), 2u);
    // Clearing forgets the handles, not the objects.
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(c->handle(), 2);
}

TEST(ObjectMap, UnknownAndDeadHandles)
{
    object_map map;
    auto owned = std::make_shared<File>();
    auto const kept = std::make_shared<File>();
    std::int32_t const dead = map.insert(owned);
    std::int32_t const live = map.insert(kept);
    owned.reset(); // its owner lets it go

    struct Case {
        std::int32_t handle;
        char const* text;
    } const cases[] = {
        {-1, "API call was passed an invalid handle (handle not found)"},
        {7, "API call was passed an invalid handle (handle not found)"},
        {dead, "API call was passed an invalid handle (handle specifies invalid object)"},
    };
    for (Case const& c : cases) {
        SDKFailure const failure = sdkFailure([&] { map.find(c.handle); });
        EXPECT_EQ(failure.code, -4) << c.handle;
        EXPECT_EQ(failure.text, c.text);
        EXPECT_TRUE(failure.place.starts_with("3007:")) << failure.place;
    }
    EXPECT_EQ(sdkFailure([&] { map.erase(7); }).text, cases[0].text);

    // A dead entry still counts until it is cleaned; live ones stay.
    EXPECT_EQ(map.size(), 2u);
    map.clean();
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.find(live), kept);

    // A dead entry is erased without further checks.
    auto other = std::make_shared<File>();
    std::int32_t const another = map.insert(other);
    other.reset();
    EXPECT_NO_THROW(map.erase(another));
    EXPECT_EQ(map.size(), 1u);
    // The entry of kept is still there and would be reported as unreleased when the table is
    // destroyed.
    map.clear();
}

TEST(ObjectMap, EraseWaitsUntilNobodyElseHoldsTheObject)
{
    object_map map;
    auto owned = std::make_shared<File>();
    // A weak pointer shows when the object dies without counting as a holder, which would make
    // erase refuse.
    std::weak_ptr<File> const watch = owned;
    std::int32_t const handle = map.insert(owned);

    // The owner still holds it.
    SDKFailure const inUse = sdkFailure([&] { map.erase(handle); });
    EXPECT_EQ(inUse.code, -7);
    EXPECT_EQ(inUse.text,
              "API call was called while another operation was in progress on the supplied handle (handle in use)");

    // Another thread holds it from find while the owner lets it go.
    std::promise<void> found;
    std::promise<void> release;
    // The promises fix the order: the owner lets go after find has returned, and the holder keeps
    // its reference until the second erase has been refused. Otherwise find could meet a dead
    // object and throw inside the thread, ending the program.
    std::thread holder([&] {
        std::shared_ptr<object> const held = map.find(handle);
        found.set_value();
        release.get_future().wait();
    });
    found.get_future().wait();
    owned.reset();
    EXPECT_EQ(sdkFailure([&] { map.erase(handle); }).code, -7);
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(map.size(), 1u);
    release.set_value();
    // Setting the promise does not drop the reference yet; held goes when the lambda returns, so
    // the join must come before erase.
    holder.join();

    // Its last reference is the table's own: the object goes with the entry.
    EXPECT_NO_THROW(map.erase(handle));
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(map.empty());
}

TEST(ObjectMap, CastChecksTheKindAtTheCallersPlace)
{
    object_map map;
    auto const volume = std::make_shared<Volume>();
    std::int32_t const handle = map.insert(volume);
    EXPECT_EQ(ZENTCORE::cast<Volume>(map.find(handle), "invalid volume handle", "VolumeBody.cpp", 40), volume);
    SDKFailure const failure =
        sdkFailure([&] { ZENTCORE::cast<File>(map.find(handle), "invalid file handle", "dir/_ZentSDKFileAPI.cpp", 51); });
    EXPECT_EQ(failure.code, -4);
    EXPECT_EQ(failure.text, "API call was passed an invalid handle (invalid file handle)");
    EXPECT_EQ(failure.place, "3018:51");
    // A null pointer fails like an object of the wrong kind, with the caller's message in the
    // brackets.
    EXPECT_EQ(sdkFailure([] { ZENTCORE::cast<File>(std::shared_ptr<object>(), "no file", "f.cpp", 1); }).text,
              "API call was passed an invalid handle (no file)");
}

TEST(ObjectMap, WarnsOfHandlesNeverReleased)
{
    struct Case {
        int entries;
        char const* warning;
    } const cases[] = {
        {0, ""},
        {1, "Warning: 1 object was not explicitly released\n"},
        {3, "Warning: 3 objects were not explicitly released\n"},
    };
    for (Case const& c : cases) {
        std::vector<std::shared_ptr<File>> objects;
        // The capture starts before the table exists and is read after the inner scope closes, so
        // it takes in what the destructor prints.
        testing::internal::CaptureStderr();
        {
            object_map map;
            for (int i = 0; i < c.entries; ++i)
                map.insert(objects.emplace_back(std::make_shared<File>()));
            // With three entries, one object dies here and two live on in objects, which outlives
            // the table; the warning still says 3.
            if (!objects.empty())
                objects.pop_back(); // dead entries count too
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    }
}
