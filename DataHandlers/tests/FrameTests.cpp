// The frame over a handler that records each operation it receives: every
// selector of the table reaches its operation with the call's values and
// answers the operation's status; the frame's own rules (missing storage or
// result pointers, delegation, exceptions) hold for every handler.
#include "DataHandlers/Frame/DataHandlerFrame.h"
#include "DataHandlers/Frame/LumoLockingDictionary.h"
#include "DataHandlers/Frame/MXFDataHandler.h"

#include "QuickTime/QuickTime.h"
#include "TestSupport/MovieMaking.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace QuickTime;
using namespace DataHandlers;

namespace {

// What the handler received, as text, and what it answers.
struct Record {
    // Holds the text of the latest operation alone, because the operations assign it and do not
    // append. After a fresh Record an empty string means that no recording operation has run,
    // which the tests of rejected and delegated calls rely on.
    std::string calls;
    // Answered by the operations that return a ComponentResult. canUseDataRef and compareDataRef
    // answer something else, and the void operations drop it.
    ComponentResult status = noErr;
    long useFlags = 0;
    wide size = 0;
    bool delegateAll = false;
    // Looked at by openForRead alone, so a test of exceptions has to go through that operation.
    bool throwing = false;
    // Borrowed, not owned: the LumoQuickTimeComponent must stay alive while record points to it.
    // Assigning a fresh Record drops the pointer.
    LumoQuickTimeComponent* delegate = nullptr;
};
// Global because the frame creates its handler through the factory, so a test holds no pointer to
// it. Every RecordingHandler shares this one record without a lock: reset it before a new
// expectation and keep the calls on one thread.
Record record;

class RecordingHandler : public DataHandling {
public:
    bool shouldDelegateMessage(SInt16) override { return record.delegateAll; }
    LumoQuickTimeComponent* delegate() override { return record.delegate; }
    long canUseDataRef(Handle dataRef) override
    {
        // The status note returns is dropped here, as the operation answers flags. That is why the
        // table's rows 12 and 19 expect noErr even while record.status is -2040.
        note("canUseDataRef", dataRef);
        return record.useFlags;
    }
    ComponentResult setDataRef(Handle dataRef) override { return note("setDataRef", dataRef); }
    bool compareDataRef(Handle dataRef) override
    {
        note("compareDataRef", dataRef);
        return true;
    }
    std::string pathForDataRef() override { return {}; }
    ComponentResult getVolumeList(DataHVolumeList* list) override { return note("getVolumeList", list); }
    void playbackHints(long flags, wide const* minOffset, wide const* maxOffset, long bytesPerSecond) override
    {
        // Both offsets are dereferenced so that the text shows values, not addresses. This is how
        // the test sees the frame widen the 32-bit words of selector 259. Null offsets must be
        // turned away before this point, which TheFramesOwnRules checks with paramErr.
        std::ostringstream text;
        text << "playbackHints " << flags << " " << *minOffset << " " << *maxOffset << " " << bytesPerSecond;
        record.calls = text.str();
    }
    wide fileSize() override
    {
        record.calls = "fileSize";
        return record.size;
    }
    ComponentResult openForRead() override
    {
        // Throws before note runs, so neither record.calls nor record.status plays a part in what
        // the caller gets back.
        if (record.throwing)
            throw std::runtime_error("thrown");
        return note("openForRead", nullptr);
    }
    ComponentResult closeForRead() override { return note("closeForRead", nullptr); }
    ComponentResult scheduleData(Ptr buffer, wide const* offset, long size, long refCon, DataHSchedulePtr schedule,
                                 DataHCompletionUPP completion) override
    {
        // The cast to void* matters for buffer: a char pointer would be streamed as a C string,
        // reading the caller's unfilled bytes. The completion routine is reduced to 1 or 0, since
        // a function pointer has no address form in a stream.
        std::ostringstream text;
        text << "scheduleData " << static_cast<void*>(buffer) << " " << *offset << " " << size << " " << refCon << " "
             << static_cast<void*>(schedule) << " " << (completion != nullptr);
        record.calls = text.str();
        return record.status;
    }
    ComponentResult finishData(Ptr buffer, bool cancel) override
    {
        std::ostringstream text;
        text << "finishData " << static_cast<void*>(buffer) << " " << cancel;
        record.calls = text.str();
        return record.status;
    }
    void setTimeBase(TimeBase base) override { note("setTimeBase", base); }
    void setIdleManager(IdleManager manager) override { note("setIdleManager", manager); }
    void idle() override { note("idle", nullptr); }

private:
    // Writes the operation's name and the address of its argument, then returns the status to
    // answer, so that most operations fit on one line. A null value prints as 0, hence expected
    // texts such as "idle 0".
    ComponentResult note(char const* operation, void const* value)
    {
        std::ostringstream text;
        text << operation << " " << value;
        record.calls = text.str();
        return record.status;
    }
};

struct RecordingFactory {
    static std::shared_ptr<DataHandling> createDataHandler(ComponentInstance) { return std::make_shared<RecordingHandler>(); }
};
using RecordingFrame = DataHandlerFrame<RecordingFactory>;

// A subtype of its own keeps this component out of searches for "alis", such as the default
// handler that later tests open.
constexpr OSType recordingSubType = fourCC("rEC1");

ComponentInstance openRecording()
{
    // A function-local static, so the component is registered once per process, on the first call.
    // Later calls open further instances of the same component.
    static Component const component = [] {
        ComponentDescription description{DataHandlerType, recordingSubType, fourCC("test"), 0, 0};
        return RegisterComponent(&description, RecordingFrame::dispatcher, 0, nullptr, nullptr, nullptr);
    }();
    ComponentInstance instance = nullptr;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_EQ(OpenAComponent(component, &instance), noErr);
    return instance;
}

// Formats a pointer the same way as RecordingHandler does, so expected and recorded texts can be
// compared as strings. Taking void const* keeps a char buffer from being printed as text.
std::string address(void const* pointer)
{
    std::ostringstream text;
    text << pointer;
    return text.str();
}

// The routine is a plain function pointer without an object behind it, so what it receives goes
// into static members. status starts at 1, a value no test expects, so reading noErr afterwards
// shows that the routine wrote it.
struct Completion {
    static inline Ptr buffer = nullptr;
    static inline long refCon = 0;
    static inline OSErr status = 1;
    static inline int calls = 0;
    static void reset() { buffer = nullptr, refCon = 0, status = 1, calls = 0; }
    static void routine(Ptr b, long r, OSErr s) { buffer = b, refCon = r, status = s, ++calls; }
};

} // namespace

// Each selector of the table reaches its operation with the call's values,
// and the call answers what the operation answered.
TEST(DataHandlerFrame, EverySelectorReachesItsOperation)
{
    ComponentInstance const dh = openRecording();
    char buffer[8];
    Handle const ref = NewHandle(4);
    Boolean equal = false;
    long flags = 0;
    // Too large for 32 bits on purpose: cut to its low word it would reach the handler as
    // 705032704, and row 46 would fail.
    wide offset = 5000000000LL;
    wide const minimum = 10, maximum = 20;
    DataHScheduleRecord schedule{};
    DataHVolumeList volumes = nullptr;
    // The recording handler prints these two as addresses and does not look behind them, so
    // pointers to unrelated locals serve as recognisable values.
    auto* const manager = reinterpret_cast<IdleManager>(&schedule);
    auto* const base = reinterpret_cast<TimeBase>(&equal);
    std::string const b = address(buffer);
    struct Case {
        char const* name;
        std::function<ComponentResult()> call;
        std::string expected;
        // True where the call passes on record.status; false where the operation has no status to
        // give and the frame answers noErr itself.
        bool answersStatus;
    };
    // The lambdas capture by reference and run later, inside the loop, after record has been
    // reset. Numbers are recorded in decimal: 0x1234 appears as 4660, and 0xFFFFFFFF as
    // 4294967295, not as -1.
    std::vector<Case> const cases{
        {"8", [&] { return DataHOpenForRead(dh); }, "openForRead 0", true},
        {"9", [&] { return DataHCloseForRead(dh); }, "closeForRead 0", true},
        {"10", [&] { return DataHSetDataRef(dh, ref); }, "setDataRef " + address(ref), true},
        {"12", [&] { return DataHCompareDataRef(dh, ref, &equal); }, "compareDataRef " + address(ref), false},
        {"13", [&] { return DataHTask(dh); }, "idle 0", false},
        {"14", [&] { return DataHScheduleData(dh, buffer, 0x1234, 8, 7, &schedule, Completion::routine); },
         "scheduleData " + b + " 4660 8 7 " + address(&schedule) + " 1", true},
        {"15", [&] { return DataHFinishData(dh, buffer, true); }, "finishData " + b + " 1", true},
        {"19", [&] { return DataHCanUseDataRef(dh, ref, &flags); }, "canUseDataRef " + address(ref), false},
        {"20", [&] { return DataHGetVolumeList(dh, &volumes); }, "getVolumeList " + address(&volumes), true},
        {"44", [&] { return DataHSetTimeBase(dh, base); }, "setTimeBase " + address(base), false},
        {"46", [&] { return DataHScheduleData64(dh, buffer, &offset, 3, -9, nullptr, nullptr); },
         "scheduleData " + b + " 5000000000 3 -9 0 0", true},
        {"68", [&] { return DataHSetIdleManager(dh, manager); }, "setIdleManager " + address(manager), false},
        {"259", [&] { return DataHPlaybackHints(dh, 3, 0x80000000ul, 0xFFFFFFFFul, 25); },
         "playbackHints 3 2147483648 4294967295 25", false},
        {"270", [&] { return DataHPlaybackHints64(dh, 1, &minimum, &maximum, 50); }, "playbackHints 1 10 20 50", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Two statuses are needed: with noErr alone, a call that passes the status on would look
        // the same as one that answers noErr by itself.
        for (ComponentResult const status : {ComponentResult{noErr}, ComponentResult{-2040}}) {
            record = Record{};
            record.status = status;
            EXPECT_EQ(c.call(), c.answersStatus ? status : ComponentResult{noErr});
            EXPECT_EQ(record.calls, c.expected);
        }
    }
    // Results the frame writes through.
    record = Record{};
    // The table ran with useFlags 0, so a 3 in flags can come from this call alone.
    record.useFlags = 3;
    EXPECT_EQ(DataHCanUseDataRef(dh, ref, &flags), noErr);
    EXPECT_EQ(flags, 3);
    EXPECT_EQ(DataHCompareDataRef(dh, ref, &equal), noErr);
    EXPECT_TRUE(equal);
    // The 32-bit offset word is unsigned: 0x80000000 reaches the handler as 2 GiB.
    EXPECT_EQ(DataHScheduleData(dh, buffer, static_cast<long>(0xFFFFFFFF80000000ull), 1, 0, nullptr, nullptr), noErr);
    EXPECT_EQ(record.calls, "scheduleData " + b + " 2147483648 1 0 0 0");
    DisposeHandle(ref);
    EXPECT_EQ(CloseComponent(dh), noErr);
}

TEST(DataHandlerFrame, SizesAndTheirCompletion)
{
    ComponentInstance const dh = openRecording();
    struct Case {
        wide size;
        ComponentResult status32;
    };
    // The sizes lie on both sides of the largest signed 32-bit value. 0x120000000 adds a case
    // whose low word, 0x20000000, looks like a valid positive size, so checking the sign after
    // truncation would not be enough.
    for (Case const c : {Case{0, noErr}, Case{0x7FFFFFFF, noErr}, Case{0x80000000LL, paramErr}, Case{0x120000000LL, paramErr}}) {
        SCOPED_TRACE(c.size);
        record = Record{};
        record.size = c.size;
        // No case has the size -7, so finding it afterwards shows that a refused call left the
        // caller's variable alone.
        long size32 = -7;
        EXPECT_EQ(DataHGetFileSize(dh, &size32), c.status32);
        EXPECT_EQ(size32, c.status32 == noErr ? static_cast<long>(c.size) : -7);
        size32 = -7;
        EXPECT_EQ(DataHGetAvailableFileSize(dh, &size32), c.status32);
        wide size64 = -7;
        EXPECT_EQ(DataHGetFileSize64(dh, &size64), noErr);
        EXPECT_EQ(size64, c.size);
        size64 = -7;
        EXPECT_EQ(DataHGetAvailableFileSize64(dh, &size64), noErr);
        EXPECT_EQ(size64, c.size);
        // The completion routine runs inside the call, with the size pointer.
        Completion::reset();
        size64 = -7;
        EXPECT_EQ(DataHGetFileSizeAsync(dh, &size64, Completion::routine, 41), noErr);
        EXPECT_EQ(size64, c.size);
        EXPECT_EQ(Completion::calls, 1);
        EXPECT_EQ(Completion::buffer, reinterpret_cast<Ptr>(&size64));
        EXPECT_EQ(Completion::refCon, 41);
        EXPECT_EQ(Completion::status, noErr);
    }
    EXPECT_EQ(CloseComponent(dh), noErr);
}

// -50 for missing storage and null result pointers; 45 at once, the
// caller's flags untouched; unknown selectors and -13 to the delegate.
TEST(DataHandlerFrame, TheFramesOwnRules)
{
    Handle const ref = NewHandle(2);
    char buffer[4];
    wide const offset = 0;
    wide size64 = 0;
    long size32 = 0;
    // These are the frame's static functions called without an instance; the first argument takes
    // the place of the handler's storage.
    EXPECT_EQ(RecordingFrame::openForRead(nullptr), paramErr);
    EXPECT_EQ(RecordingFrame::closeForRead(nullptr), paramErr);
    EXPECT_EQ(RecordingFrame::setDataRef(nullptr, ref), paramErr);
    EXPECT_EQ(RecordingFrame::task(nullptr), paramErr);
    EXPECT_EQ(RecordingFrame::scheduleData64(nullptr, buffer, &offset, 4, 0, nullptr, nullptr), paramErr);
    EXPECT_EQ(RecordingFrame::getFileSize(nullptr, &size32), paramErr);
    EXPECT_EQ(RecordingFrame::getFileSize64(nullptr, &size64), paramErr);
    EXPECT_EQ(RecordingFrame::getFileSizeAsync(nullptr, &size64, nullptr, 0), paramErr);
    EXPECT_EQ(RecordingFrame::setIdleManager(nullptr, nullptr), paramErr);
    EXPECT_EQ(RecordingFrame::playbackHints(nullptr, 0, 0, 0, 0), paramErr);
    // Answers without storage, so the list of selectors cannot depend on the handler behind the
    // frame.
    EXPECT_EQ(RecordingFrame::canDo(nullptr, 13), 1);
    for (SInt16 const selector : {-4, -3, -2, -1, 13, 48, 78})
        EXPECT_EQ(RecordingFrame::canDo(nullptr, selector), 1) << selector;
    // 8, 14, 46 and 270 do reach their operations, as the table test shows, yet canDo answers 0
    // for them. Its list is therefore not the set of selectors that work.
    for (SInt16 const selector : {8, 14, 46, 18, 270})
        EXPECT_EQ(RecordingFrame::canDo(nullptr, selector), 0) << selector;

    ComponentInstance const dh = openRecording();
    record = Record{};
    EXPECT_EQ(DataHGetFileSize(dh, nullptr), paramErr);
    EXPECT_EQ(DataHGetFileSize64(dh, nullptr), paramErr);
    EXPECT_EQ(DataHCompareDataRef(dh, ref, nullptr), paramErr);
    EXPECT_EQ(DataHCanUseDataRef(dh, ref, nullptr), paramErr);
    EXPECT_EQ(DataHFinishData(dh, nullptr, false), paramErr);
    EXPECT_EQ(DataHPlaybackHints64(dh, 0, nullptr, &offset, 0), paramErr);
    EXPECT_EQ(DataHPlaybackHints64(dh, 0, &offset, nullptr, 0), paramErr);
    UInt32 info = 0xABCD;
    EXPECT_EQ(DataHGetInfoFlags(dh, &info), noErr);
    EXPECT_EQ(info, 0xABCDu);
    // Still empty since the reset, so the paramErr answers above came from the frame before any
    // recording operation ran.
    EXPECT_EQ(record.calls, "");
    EXPECT_EQ(CallComponentVersion(dh), badComponentSelector);
    EXPECT_EQ(detail::callComponentWith(dh, -13), badComponentSelector);
    EXPECT_EQ(detail::callComponentWith(dh, 400), badComponentSelector);
    // Called directly, the frame's version function has a number to give, while
    // CallComponentVersion above, going through the dispatcher without a delegate, got
    // badComponentSelector.
    EXPECT_EQ(RecordingFrame::version(nullptr), 0x00010001);

    // With a delegate: the delegate's answers, also for what the handler
    // would serve when it says so.
    ComponentInstance file = nullptr;
    ASSERT_EQ(OpenADefaultComponent(DataHandlerType, AliasDataHandlerSubType, &file), noErr);
    LumoQuickTimeComponent delegate(file, true);
    record.delegate = &delegate;
    EXPECT_EQ(CallComponentVersion(dh), CallComponentVersion(file));
    // Having a delegate does not by itself divert a selector the handler serves: the call still
    // arrives at openForRead.
    EXPECT_EQ(DataHOpenForRead(dh), noErr);
    EXPECT_EQ(record.calls, "openForRead 0");
    record.delegateAll = true;
    record.calls.clear();
    // dataNoDataRef is the file data handler's answer, as no reference was set on it. The empty
    // record below confirms that the recording handler was passed over.
    EXPECT_EQ(DataHOpenForRead(dh), dataNoDataRef);
    EXPECT_EQ(record.calls, "");

    // A throwing operation answers -50; the next call works.
    record = Record{};
    // The fresh Record also removed the delegate, so the paramErr below is the frame's answer to
    // the exception and not another component's.
    record.throwing = true;
    EXPECT_EQ(DataHOpenForRead(dh), paramErr);
    record.throwing = false;
    EXPECT_EQ(DataHOpenForRead(dh), noErr);
    EXPECT_EQ(CloseComponent(dh), noErr);
    DisposeHandle(ref);
}

// MXFDataHandler over the file data handler: the path of its reference, and
// reads that are the file's bytes.
TEST(DataHandlerFrame, ForwardingToAnotherDataHandler)
{
    std::string const path = scratchFolder("mxf-data-handler") + "/clip.mxf";
    // Each byte is the digit of its own offset, which makes a misplaced read visible. The
    // temporary stream is closed at the end of the statement, so the bytes are on disc before a
    // handler opens the file.
    std::ofstream(path, std::ios::binary) << "0123456789";
    ComponentInstance file = nullptr;
    ASSERT_EQ(OpenADefaultComponent(DataHandlerType, AliasDataHandlerSubType, &file), noErr);
    MXFDataHandler handler(file, true);
    EXPECT_THROW(
        {
            try {
                handler.pathForDataRef();
            } catch (std::runtime_error const& error) {
                EXPECT_STREQ(error.what(), "-[MXFDataHandler pathForDataRef] called before setDataRef");
                // EXPECT_THROW checks the type alone, so the message is compared here and the
                // exception is thrown on for the outer check.
                throw;
            }
        },
        std::runtime_error);
    HandleOwner const damaged = handleWith(std::vector<std::uint8_t>(20, 0));
    EXPECT_EQ(handler.setDataRef(damaged.handle()), couldNotResolveDataRef);
    // A reference that could not be resolved leaves the handler as if none had been set, so asking
    // for the path still throws.
    EXPECT_THROW(handler.pathForDataRef(), std::runtime_error);
    HandleOwner const alias = fileDataReference(path);
    EXPECT_EQ(handler.canUseDataRef(alias.handle()), kDataHCanRead);
    ASSERT_EQ(handler.setDataRef(alias.handle()), noErr);
    EXPECT_EQ(handler.pathForDataRef(), path);
    EXPECT_TRUE(handler.compareDataRef(alias.handle()));
    ASSERT_EQ(handler.openForRead(), noErr);
    EXPECT_EQ(handler.fileSize(), 10);
    char got[4] = {};
    wide const offset = 7;
    // Four bytes from offset 7 of a ten-byte file go one past the end: 7, 8 and 9 are delivered,
    // and the call reports eofErr.
    EXPECT_EQ(handler.scheduleData(got, &offset, 4, 0, nullptr, nullptr), eofErr);
    // Both strings are built with an explicit length, since one made from a C string would stop at
    // the zero byte and lose the fourth character.
    EXPECT_EQ(std::string(got, 4), std::string("789\0", 4));
    EXPECT_EQ(handler.closeForRead(), noErr);
}

TEST(LumoLockingDictionary, ThreadsSettingAndReadingKeepTheLastValues)
{
    LumoLockingDictionary dictionary(Foundation::Dictionary{{"seed", 1}});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&dictionary, t] {
            for (int i = 0; i < 10000; ++i) {
                // The thread number in the key keeps the threads' entries apart, so the final
                // values do not depend on how the threads interleave. Each thread goes over its
                // 2500 keys four times.
                std::string const key = std::to_string(i % 2500) + "-" + std::to_string(t);
                dictionary.setObject(i, key);
                (void)dictionary.objectForKey(key);
                (void)dictionary.objectForKey("seed");
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    Foundation::Dictionary const all = dictionary.snapshot();
    // Four threads with 2500 keys each, plus the seed: 10001. An insertion lost between threads
    // would make it smaller.
    EXPECT_EQ(all.size(), 10001u);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(dictionary.objectForKey("0-" + std::to_string(t))->as<std::int64_t>(), 7500);
    EXPECT_FALSE(dictionary.objectForKey("absent"));
}

// The system's components by name, over the layout's components folder.
TEST(LumoQuickTimeComponent, ComponentsByName)
{
    struct Case {
        char const* name;
        OSType type, subtype, manufacturer;
    };
    Case const table[] = {
        {"Kavim", fourCC("eat "), fourCC("MXFf"), 0},
        {"Dovin", fourCC("eat "), fourCC("qwFl"), 0},
        {"Zentvalve", fourCC("dhlr"), fourCC("zENT"), 0},
        {"Discvalve", fourCC("dhlr"), fourCC("alis"), fourCC("Vorn")},
        {"Chanmix", fourCC("adec"), fourCC("8Aes"), fourCC("Vorn")},
    };
    for (Case const& c : table) {
        SCOPED_TRACE(c.name);
        std::optional<LumoQuickTimeComponent::Info> const info = LumoQuickTimeComponent::infoForBundledComponent(c.name);
        ASSERT_TRUE(info);
        // A component without a manufacturer has no such key in its info, and its description
        // carries 0 there, which the Component Manager's search takes as any manufacturer.
        EXPECT_EQ(info->count("manufacturer"), c.manufacturer == 0 ? 0u : 1u);
        ComponentDescription const d = LumoQuickTimeComponent::descriptionForBundledComponent(c.name);
        EXPECT_EQ(d.componentType, c.type);
        EXPECT_EQ(d.componentSubType, c.subtype);
        EXPECT_EQ(d.componentManufacturer, c.manufacturer);
        EXPECT_EQ(d.componentFlags, 0u);
        // With a mask of 0 the Component Manager compares no flags when it searches.
        EXPECT_EQ(d.componentFlagsMask, 0u);
        std::optional<std::string> const path = LumoQuickTimeComponent::pathForBundledComponent(c.name);
        ASSERT_TRUE(path);
        // Compares the folders on disc and not their spelling, so a relative path or a symbolic
        // link in either one does not matter.
        EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(*path).parent_path(), COMPONENTS_DIR));
        EXPECT_EQ(std::filesystem::path(*path).filename(), std::string(c.name) + ".component");
    }

    // A name without an entry: nothing, and no component matches it.
    EXPECT_FALSE(LumoQuickTimeComponent::infoForBundledComponent("Nothing"));
    ComponentDescription const none = LumoQuickTimeComponent::descriptionForBundledComponent("Nothing");
    // The OR is 0 only if all three fields are. To the Component Manager such a description
    // matches any component, so the lookups by name below must not simply search with it.
    EXPECT_EQ(none.componentType | none.componentSubType | none.componentManufacturer, 0u);
    EXPECT_FALSE(LumoQuickTimeComponent::isComponentLoaded("Nothing"));
    EXPECT_FALSE(LumoQuickTimeComponent::registerBundledComponent("Nothing"));
    EXPECT_EQ(LumoQuickTimeComponent::componentWithName("Nothing").component(), nullptr);
    // Discvalve opens by name, while writers asking for the default alias
    // handler still get the file data handler, registered before any folder.
    EXPECT_TRUE(LumoQuickTimeComponent::loadComponent("Discvalve"));
    LumoQuickTimeComponent const discvalve = LumoQuickTimeComponent::componentWithName("Discvalve");
    ASSERT_NE(discvalve.component(), nullptr);
    // The frame's can-do list leaves 46 out; the file data handler lists it.
    EXPECT_EQ(CallComponentCanDo(discvalve.component(), 46), 0);
    // Discvalve and the file data handler share type and subtype, so the answer for selector 46 is
    // what tells which of them the default open found.
    ComponentInstance writer = nullptr;
    ASSERT_EQ(OpenADefaultComponent(DataHandlerType, fourCC("alis"), &writer), noErr);
    EXPECT_EQ(CallComponentCanDo(writer, 46), 1) << "the writers' default is the module";
    CloseComponent(writer);

    // Loading registers once; the instance opened by name is the module's.
    ComponentDescription zentvalve = LumoQuickTimeComponent::descriptionForBundledComponent("Zentvalve");
    // Holds only while nothing in this process has loaded Zentvalve before; a test that loads it
    // earlier in the same run would break this count.
    EXPECT_EQ(CountComponents(&zentvalve), 0);
    EXPECT_FALSE(LumoQuickTimeComponent::isComponentLoaded("Zentvalve"));
    EXPECT_TRUE(LumoQuickTimeComponent::loadComponent("Zentvalve"));
    // Loading again still answers true, and the count of 1 below shows that it added no second
    // registration.
    EXPECT_TRUE(LumoQuickTimeComponent::loadComponent("Zentvalve"));
    EXPECT_EQ(CountComponents(&zentvalve), 1);
    LumoQuickTimeComponent const opened = LumoQuickTimeComponent::componentWithName("Zentvalve");
    ASSERT_NE(opened.component(), nullptr);
    EXPECT_EQ(CallComponentVersion(opened.component()), badComponentSelector);
    // 48 is on the frame's can-do list and 46 is not, the same answers RecordingFrame gives, so
    // the opened instance runs on the frame.
    EXPECT_EQ(CallComponentCanDo(opened.component(), 48), 1);
    EXPECT_EQ(CallComponentCanDo(opened.component(), 46), 0);

    // The movie importers the application opens by name.
    for (char const* name : {"Kavim", "Dovin"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(LumoQuickTimeComponent::loadComponent(name));
        LumoQuickTimeComponent const importer = LumoQuickTimeComponent::componentWithName(name);
        ASSERT_NE(importer.component(), nullptr);
        // Goes further than a non-null instance: the component opened under this name says that it
        // can import from a data reference.
        EXPECT_EQ(CallComponentCanDo(importer.component(), kMovieImportDataRefSelect), 1);
    }
}
