// The exported volume functions: their checks in order, mounting and
// unmounting, the label through a caller's buffer, the refused capacity, a
// close while another call holds the volume, and volumes mounted, read and
// unmounted from several threads.
#include "ZentSDK/API/ZentSDKAPI.h"
#include "ZentSDK/API/tests/LastError.h"
#include "ZentSDK/API/_ZentSDKVolumeAPI.h"

#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/DiscVolumeFolder.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/Volume/FileStructureManager.h"
#include "ZentSDK/Volume/VolumeHandle.h"
#include "ZentSDK/Volume/VolumeManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

using namespace ZENTCORE;

namespace {

// Drives mounting, labelling and unmounting at two levels. Calls with a leading :: go through the
// exported functions and their shared state, while the others are given a handle table and a
// volume manager of the test's own, so that the test can look into both afterwards. Creating a
// volume mounts a disc folder in the manager and enters the volume in the table; closing unmounts
// first and then erases the entry. The reason for a failure is read with lastError on the calling
// thread, before another call replaces it.
std::string const here = placeOf("_ZentSDKVolumeAPI.cpp");

// folder is declared before disc because members are initialised in that order and makeDiscVolume
// needs the folder's path. path() lends a pointer into disc, valid as long as the Disc lives.
struct Disc {
    TemporaryFolder folder;
    DiscVolume disc;
    explicit Disc(DiscVolumeSpec const& spec = {}) : disc(makeDiscVolume(spec, folder.path())) {}
    wchar_t const* path() const { return disc.root.c_str(); }
};

// Another kind of object in the handle table.
struct Other : object {};

// A file handle as the volume keeps it: closing leaves the volume.
struct OpenFile : VolumeHandle {
    // Weak, because the volume owns the handles registered with it; a shared pointer back would
    // form a cycle.
    std::weak_ptr<FileStructureManager> volume;
    void Close() override
    {
        // If the volume is already gone there is nothing to do. Otherwise it is asked to drop this
        // handle, which must itself be owned by a shared pointer for shared_from_this to work.
        if (auto const owner = volume.lock())
            owner->CloseHandle(std::static_pointer_cast<VolumeHandle>(shared_from_this()));
    }
};

} // namespace

TEST(VolumeAPI, ChecksInOrder)
{
    Disc const disc;
    object_map map;
    auto const disks = std::make_shared<VolumeManager>();
    std::shared_ptr<VolumeManager> const none;
    auto other = std::make_shared<Other>();
    // A live entry of the wrong kind. other must stay held while the cases run, or the lookup
    // would fail as a dead handle before the kind is checked.
    std::int32_t const otherHandle = map.insert(other);
    unsigned int needed = 0;
    wchar_t buffer[8];
    struct Case {
        char const* name;
        // Stored as a function so that the call runs in the loop, right before its error is read.
        // Several rows are wrong in more than one argument, and the message shows which check
        // comes first: create with no table also has no manager, a null path and mode 0, yet
        // reports the null object map.
        std::function<std::int32_t()> call;
        std::int32_t result;
        std::int32_t code;
        std::string message;
    } const cases[] = {
        {"create: no table", [&] { return _ZENT_CreateVolume(nullptr, none, nullptr, 0); }, -1, -5, "null object map"},
        {"create: no manager", [&] { return _ZENT_CreateVolume(&map, none, nullptr, 0); }, -1, -5,
         "null volume manager"},
        {"create: null path before the mode", [&] { return _ZENT_CreateVolume(&map, disks, nullptr, 0); }, -1, -5,
         "null volume path"},
        {"create: empty path before the mode", [&] { return _ZENT_CreateVolume(&map, disks, L"", 0); }, -1, -5,
         "invalid volume path"},
        {"create: mode 0", [&] { return _ZENT_CreateVolume(&map, disks, disc.path(), 0x80000000u); }, -1, -5,
         "invalid naming mode"},
        {"create: mode 3", [&] { return _ZENT_CreateVolume(&map, disks, disc.path(), 3); }, -1, -5,
         "invalid naming mode"},
        {"create: mode 4", [&] { return _ZENT_CreateVolume(&map, disks, disc.path(), 4); }, -1, -5,
         "invalid naming mode"},
        {"create: mode 5", [&] { return _ZENT_CreateVolume(&map, disks, disc.path(), 5); }, -1, -5,
         "invalid naming mode"},
        {"create: mode 6", [&] { return _ZENT_CreateVolume(&map, disks, disc.path(), 6); }, -1, -5,
         "invalid naming mode"},
        {"create: mode 7 with bits 3 to 30", [&] { return _ZENT_CreateVolume(&map, disks, disc.path(), 0x7FFFFFFFu); },
         -1, -5, "invalid naming mode"},
        {"close: no table", [&] { return _ZENT_CloseVolume(nullptr, disks, 0); }, 0, -5, "null object map"},
        {"close: no manager", [&] { return _ZENT_CloseVolume(&map, none, 0); }, 0, -5, "null volume manager"},
        {"close: -1", [&] { return _ZENT_CloseVolume(&map, disks, -1); }, 0, -5, "invalid volume handle"},
        {"close: another kind", [&] { return _ZENT_CloseVolume(&map, disks, otherHandle); }, 0, -4,
         "invalid volume handle"},
        {"label: no table", [&] { return _ZENT_GetVolumeLabel(nullptr, disks, 0, buffer, 8, &needed); }, 0, -5,
         "null object map"},
        {"label: no manager", [&] { return _ZENT_GetVolumeLabel(&map, none, 0, buffer, 8, &needed); }, 0, -5,
         "null volume manager"},
        {"label: -1 before the buffer", [&] { return _ZENT_GetVolumeLabel(&map, disks, -1, nullptr, 8, &needed); },
         0, -5, "invalid volume handle"},
        {"label: buffer", [&] { return _ZENT_GetVolumeLabel(&map, disks, otherHandle, nullptr, 8, &needed); }, 0,
         -5, "invalid buffer"},
        {"label: another kind", [&] { return _ZENT_GetVolumeLabel(&map, disks, otherHandle, buffer, 8, &needed); },
         0, -4, "invalid volume handle"},
        {"capacity: no table", [&] { return _ZENT_GetVolumeCapacity(nullptr, disks, 0, nullptr, nullptr); }, 0, -5,
         "null object map"},
        {"capacity: no manager", [&] { return _ZENT_GetVolumeCapacity(&map, none, 0, nullptr, nullptr); }, 0, -5,
         "null volume manager"},
        {"capacity: -1", [&] { return _ZENT_GetVolumeCapacity(&map, disks, -1, nullptr, nullptr); }, 0, -5,
         "invalid volume handle"},
        {"capacity: another kind", [&] { return _ZENT_GetVolumeCapacity(&map, disks, otherHandle, nullptr, nullptr); },
         0, -4, "invalid volume handle"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.name;
        LastError const error = lastError();
        EXPECT_EQ(error.code, c.code) << c.name;
        // Code -4 goes with the invalid handle text and -5 with the invalid parameter text; the
        // row's message follows in brackets.
        EXPECT_EQ(error.text, (c.code == -4 ? invalidHandle : invalidParameter) + c.message + ")") << c.name;
        // rfind with start 0 can match just at the beginning, so the place must start with this
        // prefix while the line after it stays open.
        EXPECT_EQ(error.place.rfind(here, 0), 0u) << c.name << ": " << error.place;
    }
    EXPECT_EQ(disks->size(), 0u);

    // Modes 1 and 2 pass, whatever bits 3 to 31 hold.
    for (unsigned int const mode : {1u, 2u, 0x80000001u, 0x7FFFFFFAu}) {
        // The low three bits decide: 0x80000001 gives 1 and 0x7FFFFFFA gives 2, while 0x80000000
        // and 0x7FFFFFFF in the table above gave 0 and 7 and were refused.
        std::int32_t const volume = _ZENT_CreateVolume(&map, disks, disc.path(), mode);
        EXPECT_GE(volume, 0) << mode;
        EXPECT_EQ(_ZENT_CloseVolume(&map, disks, volume), _ZENT_SUCCESS) << mode;
    }
    EXPECT_EQ(disks->size(), 0u);
    other.reset();
    map.erase(otherHandle);
}

TEST(VolumeAPI, MountLabelCapacityAndUnmount)
{
    DiscVolumeSpec spec;
    spec.userDiscId = L"Harbour 09";
    Disc const labelled(spec);
    Disc const plain;

    std::int32_t const volume = ::_ZENT_CreateVolume(labelled.path(), 2);
    ASSERT_GE(volume, 0);
    unsigned int needed = 0;
    wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
    // The needed size alone.
    EXPECT_EQ(::_ZENT_GetVolumeLabel(volume, nullptr, 0, &needed), _ZENT_SUCCESS);
    // Ten characters of the label and the terminating null.
    EXPECT_EQ(needed, 11u);
    // Size 0 writes nothing into a buffer.
    EXPECT_EQ(::_ZENT_GetVolumeLabel(volume, buffer, 0, nullptr), _ZENT_SUCCESS);
    EXPECT_EQ(buffer[0], L'x');
    // Cut to the buffer, and still a success.
    EXPECT_EQ(::_ZENT_GetVolumeLabel(volume, buffer, 4, &needed), _ZENT_SUCCESS);
    // Four places hold three characters and the terminator; needed still reports the full 11,
    // which tells the caller that the label was cut.
    EXPECT_EQ(std::wstring(buffer), L"Har");
    EXPECT_EQ(needed, 11u);

    std::int32_t const unlabelled = ::_ZENT_CreateVolume(plain.path(), 1);
    ASSERT_GE(unlabelled, 0);
    EXPECT_EQ(::_ZENT_GetVolumeLabel(unlabelled, buffer, 4, &needed), _ZENT_SUCCESS);
    // A disc without a label gives an empty string, so the terminator alone is counted.
    EXPECT_EQ(needed, 1u);
    EXPECT_EQ(buffer[0], L'\0');

    // Two different nonzero values, to show below that the refused call writes to neither output.
    std::uint64_t first = 5, second = 6;
    EXPECT_EQ(::_ZENT_GetVolumeCapacity(volume, &first, &second), _ZENT_FAILURE);
    EXPECT_EQ(lastError().code, -6);
    EXPECT_EQ(lastError().text, "API call was not supported on the supplied handle (GetVolumeCapacity)");
    EXPECT_EQ(first, 5u);
    EXPECT_EQ(second, 6u);

    // A folder that cannot be mounted leaves no handle.
    EXPECT_EQ(::_ZENT_CreateVolume(L"/nonexistent-disc-folder", 1), _ZENT_NO_HANDLE);
    EXPECT_EQ(lastError().code, -1000);

    EXPECT_EQ(::_ZENT_CloseVolume(volume), _ZENT_SUCCESS);
    // The first close removed the entry, so the number is now unknown rather than dead, and the
    // message says not found.
    EXPECT_EQ(::_ZENT_CloseVolume(volume), _ZENT_FAILURE);
    EXPECT_EQ(lastError().code, -4);
    EXPECT_EQ(lastError().text, "API call was passed an invalid handle (handle not found)");
    EXPECT_EQ(::_ZENT_GetVolumeLabel(volume, buffer, 4, &needed), _ZENT_FAILURE);
    EXPECT_EQ(::_ZENT_CloseVolume(unlabelled), _ZENT_SUCCESS);
    EXPECT_EQ(::_ZENT_CloseVolume(1 << 30), _ZENT_FAILURE);
    EXPECT_EQ(lastError().text, "API call was passed an invalid handle (handle not found)");
}

TEST(VolumeAPI, CloseWhileAnotherCallHoldsTheVolume)
{
    Disc const disc;
    object_map map;
    auto const disks = std::make_shared<VolumeManager>();
    std::int32_t const handle = _ZENT_CreateVolume(&map, disks, disc.path(), 1);
    ASSERT_GE(handle, 0);
    {
        std::shared_ptr<object> const held = map.find(handle);
        // The manager's reference is dropped by the unmount, but held remains, so erasing is
        // refused with -7 and the entry stays behind.
        EXPECT_EQ(_ZENT_CloseVolume(&map, disks, handle), _ZENT_FAILURE);
        EXPECT_EQ(lastError().code, -7);
        // Unmounted all the same.
        EXPECT_EQ(disks->size(), 0u);
    }
    // Once the other call is over, the handle's object is gone.
    EXPECT_EQ(_ZENT_CloseVolume(&map, disks, handle), _ZENT_FAILURE);
    // The lookup met a dead object, so this close fails too, yet it removes the entry, which is
    // why the table is empty afterwards.
    EXPECT_EQ(lastError().text, "API call was passed an invalid handle (handle specifies invalid object)");
    EXPECT_TRUE(map.empty());
}

// The volume owns what was opened on it: once it is closed, their handles
// stay in the table without an object.
TEST(VolumeAPI, ClosingAVolumeEndsTheObjectsOfItsOpenHandles)
{
    Disc const disc;
    object_map map;
    auto const disks = std::make_shared<VolumeManager>();
    std::int32_t const handle = _ZENT_CreateVolume(&map, disks, disc.path(), 1);
    ASSERT_GE(handle, 0);
    std::int32_t fileHandle = -1;
    {
        // Both pointers must go out of scope before the close: a held volume would make it fail
        // with -7, and a held file would outlive its volume.
        auto const volume = std::dynamic_pointer_cast<FileStructureManager>(map.find(handle));
        auto const file = std::make_shared<OpenFile>();
        file->volume = volume;
        // Registering gives the volume shared ownership of the file; the table entry made next
        // does not keep it alive.
        volume->registerFile(file);
        fileHandle = map.insert(file);
    }
    EXPECT_EQ(_ZENT_CloseVolume(&map, disks, handle), _ZENT_SUCCESS);
    SDKFailure const dead = sdkFailure([&] { map.find(fileHandle); });
    EXPECT_EQ(dead.code, -4);
    EXPECT_EQ(dead.text, "API call was passed an invalid handle (handle specifies invalid object)");
    // Closing removed the volume's own entry but not the file's, so the dead entry is taken out
    // here.
    EXPECT_TRUE(map.eraseIfDead(fileHandle));
    EXPECT_TRUE(map.empty());
}

// Two threads mount and unmount one disc folder while a third reads the
// label of a volume mounted before: clean under the sanitizers.
TEST(VolumeAPI, MountsUnmountsAndLabelsFromSeveralThreads)
{
    DiscVolumeSpec spec;
    spec.userDiscId = L"Shared";
    Disc const disc(spec);
    std::int32_t const kept = ::_ZENT_CreateVolume(disc.path(), 2);
    ASSERT_GE(kept, 0);
    std::atomic<int> failures{0};
    // Run by two threads, 100 rounds each, alternating modes 1 and 2. A negative handle counts as
    // a failure and is not passed on to close.
    auto mounter = [&] {
        for (int i = 0; i < 100; ++i) {
            std::int32_t const volume = ::_ZENT_CreateVolume(disc.path(), i % 2 == 0 ? 1u : 2u);
            if (volume < 0 || ::_ZENT_CloseVolume(volume) != _ZENT_SUCCESS)
                ++failures;
        }
    };
    std::atomic<bool> done{false};
    std::thread reader([&] {
        wchar_t buffer[16];
        while (!done) {
            // The text is compared only after a successful call, since buffer starts out unset.
            // The label needs 7 of the 16 places.
            if (::_ZENT_GetVolumeLabel(kept, buffer, 16, nullptr) != _ZENT_SUCCESS || std::wstring(buffer) != L"Shared")
                ++failures;
        }
    });
    std::thread first(mounter);
    std::thread second(mounter);
    first.join();
    second.join();
    // Set after both mounters have ended, so that the reader does not stop while they still run.
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(::_ZENT_CloseVolume(kept), _ZENT_SUCCESS);
}
