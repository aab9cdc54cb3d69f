// The frame of the exported functions: what each kind of failure leaves as
// the last error and its echo, the buffer protocol, closing handles, and the
// last error of each thread.
#include "ZentSDK/API/ZentSDKAPI.h"
#include "ZentSDK/API/_ZentSDKUtilsAPI.h"

#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/VFS/VFSNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

using namespace ZENTCORE;

namespace {

// What one call left behind: its return value, the calling thread's last error code and message,
// and the text written to standard error.
struct Recorded {
    std::int32_t result;
    std::int32_t code;
    std::wstring message;
    std::string echo;
};

std::wstring lastMessage()
{
    // Asks for the length first. The count includes the terminating null, so "main" needs 5
    // characters and the string is cut back to 4 after the copy.
    unsigned int needed = 0;
    _ZENT_GetLastErrorWithMessage(nullptr, 0, &needed);
    std::wstring message(needed, L'#');
    _ZENT_GetLastErrorWithMessage(message.data(), needed, nullptr);
    message.resize(needed - 1);
    return message;
}

// Runs a call and reads back the last error it left and what it echoed.
Recorded record(std::function<std::int32_t()> const& call)
{
    // The capture surrounds the call alone and ends before the last error is read back, so the
    // echo holds nothing but what the call wrote.
    testing::internal::CaptureStderr();
    std::int32_t const result = call();
    std::string const echo = testing::internal::GetCapturedStderr();
    return {result, _ZENT_GetLastError(), lastMessage(), echo};
}

// Two unrelated kinds under one base, so that a handle of one can be offered where the other is
// expected.
struct Clip : object {
    bool closed = false;
};
struct Volume : object {};

} // namespace

// Runs each throwing body with both failure results. The frame decides what VFSNotFound becomes:
// -3000 in Search and SearchStep, but the catch-all -2 in Plain. std::invalid_argument has a code
// of its own, -5, while other standard exceptions share -3.
TEST(CallFrame, EachFailureBecomesACodeAMessageAndAnEcho)
{
    // The expected message is taken from what(), so the table does not depend on how the exception
    // words its text.
    SDKException const sdk("f.cpp", 12, -2001, std::string("no root element"));
    std::string const sdkText = sdk.what();
    struct Case {
        char const* name;
        std::function<void()> fail;
        Frame frame;
        std::int32_t code;
        std::string message;
        bool echoed = true;
    } const cases[] = {
        {"library exception", [&] { throw sdk; }, Frame::Plain, -2001, sdkText},
        {"library exception, search", [&] { throw sdk; }, Frame::Search, -2001, sdkText},
        {"library exception, search step", [&] { throw sdk; }, Frame::SearchStep, -2001, sdkText},
        {"invalid argument", [] { throw std::invalid_argument("bad name"); }, Frame::Plain, -5, "bad name"},
        {"standard exception", [] { throw std::runtime_error("disk gone"); }, Frame::Plain, -3, "disk gone"},
        {"derived standard exception", [] { throw std::out_of_range("past the end"); }, Frame::Plain, -3,
         "past the end"},
        {"anything else", [] { throw 42; }, Frame::Plain, -2, "Unexpected error"},
        {"nothing matched", [] { throw VFS::VFSNotFound(); }, Frame::Search, -3000, "File not found"},
        // The end of a listing is no error: recorded, not echoed.
        {"end of a listing", [] { throw VFS::VFSNotFound(); }, Frame::SearchStep, -3000, "File not found", false},
        {"not found outside a search", [] { throw VFS::VFSNotFound(); }, Frame::Plain, -2, "Unexpected error"},
    };
    for (Case const& c : cases) {
        for (Failure const failure : {Failure::Truth, Failure::Handle}) {
            SCOPED_TRACE(c.name);
            _ZENT_SetLastError(1); // something to overwrite
            // Stays 7 unless the body gets past the throw, so a 7 afterwards shows that a failing
            // body wrote no output.
            unsigned int output = 7;
            auto const body = [&]() -> std::int32_t {
                c.fail();
                output = 0; // outputs are written last
                return 5;
            };
            Recorded const r = record([&] { return callBody(failure, body, c.frame); });
            EXPECT_EQ(r.result, failure == Failure::Truth ? 0 : -1);
            EXPECT_EQ(r.code, c.code);
            EXPECT_EQ(r.message, util::widen(c.message));
            // For the invalid argument the echo is "Zent Error: bad name (-5)" and a newline; a
            // case marked as not echoed expects an empty text.
            EXPECT_EQ(r.echo, c.echoed ? "Zent Error: " + c.message + " (" + std::to_string(c.code) + ")\n" : "");
            EXPECT_EQ(output, 7u);
        }
    }

    // A success returns the body's result and leaves the last error alone.
    _ZENT_SetLastError(-3);
    Recorded const ok = record([] { return callBody(Failure::Handle, [] { return 4; }); });
    EXPECT_EQ(ok.result, 4);
    EXPECT_EQ(ok.code, -3);
    EXPECT_EQ(ok.echo, "");
}

// Each row reports 5 as needed, four letters and the null, whatever was copied. Size 3 leaves room
// for two letters and the null. Size 7 fills up with nulls, and the eighth character stays '#'
// because it lies past the given size.
TEST(CallFrame, TextsReturnByTheBufferProtocol)
{
    std::wstring const text = L"Vorn";
    struct Case {
        bool buffer;
        unsigned int size;
        std::wstring expected; // the buffer of 8 characters afterwards
    } const cases[] = {
        {false, 8, L"########"},
        {true, 0, L"########"},
        {true, 1, std::wstring(L"\0#######", 8)},
        {true, 3, std::wstring(L"Vo\0#####", 8)},
        {true, 5, std::wstring(L"Vorn\0###", 8)},
        {true, 7, std::wstring(L"Vorn\0\0\0#", 8)}, // padded as wcsncpy pads
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.size);
        std::wstring buffer(8, L'#');
        unsigned int needed = 0;
        copyToBuffer(text, c.buffer ? buffer.data() : nullptr, c.size, &needed);
        EXPECT_EQ(needed, 5u);
        EXPECT_EQ(buffer, c.expected);
    }
    copyToBuffer(text, nullptr, 0, nullptr); // needed may be null too
}

TEST(CallFrame, ClosingEndsTheHandleAndLeavesNothingBehind)
{
    object_map map;
    // The owner: a volume keeps its files alive.
    std::vector<std::shared_ptr<object>> owned;
    // The table's reference is weak and the local pointer ends with this lambda, so owned is what
    // keeps the clip alive.
    auto const open = [&] {
        auto const clip = std::make_shared<Clip>();
        owned.push_back(clip);
        return map.insert(clip);
    };
    auto const close = [&](std::int32_t handle) {
        return record([&] {
            return callBody(Failure::Truth, [&] {
                closeHandle<Clip>(map, handle, "invalid file handle", "Close.cpp", 9, [&](std::shared_ptr<Clip> const& clip) {
                    callLocked(clip, [](Clip& c) { c.closed = true; });
                    // The owner lets go here, because object_map::erase refuses an object that
                    // somebody else still holds.
                    std::erase(owned, clip);
                });
                // The success value of this body; a failed call gives 0 under Failure::Truth, so
                // the two cannot be confused.
                return -1;
            });
        });
    };

    std::int32_t const file = open();
    // A weak pointer adds nothing to the reference count, so it can show that the object is gone
    // without keeping it alive.
    std::weak_ptr<object> const watch = owned.back();
    EXPECT_EQ(close(file).result, -1);
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(map.empty());
    Recorded const again = close(file);
    EXPECT_EQ(again.result, 0);
    EXPECT_EQ(again.code, -4);
    EXPECT_TRUE(again.message.starts_with(L"API call was passed an invalid handle (handle not found) @3007:"));

    // Files closed with their volume: their handles are dead. Closing one
    // reports it and erases it; the second close finds nothing.
    std::int32_t const first = open();
    std::int32_t const second = open();
    owned.clear();
    for (std::int32_t const handle : {first, second}) {
        Recorded const dead = close(handle);
        EXPECT_EQ(dead.code, -4);
        EXPECT_TRUE(dead.message.starts_with(
            L"API call was passed an invalid handle (handle specifies invalid object) @3007:"));
        EXPECT_TRUE(close(handle).message.starts_with(L"API call was passed an invalid handle (handle not found)"));
    }
    EXPECT_TRUE(map.empty());

    // Another kind of object is refused at the body's place and stays open.
    auto const volume = std::make_shared<Volume>();
    std::int32_t const handle = map.insert(volume);
    Recorded const wrongKind = close(handle);
    EXPECT_EQ(wrongKind.code, -4);
    EXPECT_EQ(wrongKind.message, L"API call was passed an invalid handle (invalid file handle) @Close.cpp:9");
    EXPECT_EQ(map.find(handle), volume);
    // Emptied by hand, since the volume's entry would make the table's destructor print its
    // warning.
    map.clear();
}

// A new thread starts with code 0 and "No error" although the main thread already has -4, and the
// -5 it sets does not reach the main thread. The join comes before the checks, so the thread has
// finished writing the captured variables when they are read.
TEST(CallFrame, EachThreadHasItsOwnLastError)
{
    _ZENT_SetLastErrorWithMessage(-4, L"main");
    // Starts at 1, so the 0 expected below must have been stored by the thread.
    std::int32_t otherCode = 1;
    std::wstring otherMessage;
    std::thread([&] {
        otherCode = _ZENT_GetLastError();
        otherMessage = lastMessage();
        // Captured and dropped, to keep an echo of the -5 out of the test's output.
        testing::internal::CaptureStderr();
        _ZENT_SetLastError(-5);
        testing::internal::GetCapturedStderr();
    }).join();
    EXPECT_EQ(otherCode, 0);
    EXPECT_EQ(otherMessage, L"No error");
    EXPECT_EQ(_ZENT_GetLastError(), -4);
    EXPECT_EQ(lastMessage(), L"main");
}
