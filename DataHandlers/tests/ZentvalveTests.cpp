// Zentvalve over disc folders of the fixture clips: driven in-process through
// the frame (its edge cases, sharing one stream, threads reading at once),
// and as the built module through dhcat, held against zentcat's bytes.
#include "DataHandlers/Frame/DataHandlerFrame.h"
#include "DataHandlers/Zentvalve/Zentvalve.h"

#include "ConverterLibrary/IndexMovieMaker.h"
#include "QuickTime/Kit.h"
#include "QuickTime/QuickTime.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/MovieMaking.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>

using namespace QuickTime;
using namespace DataHandlers;

namespace {

struct DiscClip {
    char const* disc;
    char const* clip;
};
// MPEG HD with eight channels, D-10, DV.
constexpr DiscClip discClips[] = {
    {"hd_25_8ch_anc", "/Clip/C0002.MXF"},
    {"d10_50_625", "/Clip/C0004.MXF"},
    {"dv_625", "/Clip/C0006.MXF"},
};

std::string discFolder(DiscClip const& clip)
{
    return std::string(FIXTURE_DIR) + "/disc/" + clip.disc;
}

std::string clipPath(DiscClip const& clip)
{
    return discFolder(clip) + clip.clip;
}

std::string readFile(std::string const& path)
{
    return readFileText(path);
}

std::string quoted(std::string const& text)
{
    return "'" + text + "'";
}

// zentcat's bytes of the clip, once per clip.
std::string const& zentcatBytes(DiscClip const& clip)
{
    static std::map<std::string, std::string> bytes;
    auto found = bytes.find(clip.disc);
    if (found == bytes.end()) {
        // Read from zentcat's output itself: tests of this program run in
        // processes side by side, and a shared scratch file would be
        // truncated under a reader.
        CommandOutput const out = runCommand(std::string(ZENTCAT) + " " + quoted(discFolder(clip)) + " " + clip.clip);
        EXPECT_EQ(out.status, 0);
        found = bytes.emplace(clip.disc, out.text).first;
    }
    return found->second;
}

HandleOwner zentReference(std::string const& path)
{
    std::vector<std::uint8_t> bytes;
    for (char const c : path) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    return handleWith(bytes);
}

using ZentvalveFrame = DataHandlerFrame<ZentvalveFactory>;

// The handler in this process, through the frame, apart from the module.
ComponentInstance openZentvalve()
{
    static Component const component = [] {
        ComponentDescription description{DataHandlerType, fourCC("zTST"), fourCC("tEST"), 0, 0};
        return RegisterComponent(&description, ZentvalveFrame::dispatcher, 0, nullptr, nullptr, nullptr);
    }();
    ComponentInstance instance = nullptr;
    EXPECT_EQ(OpenAComponent(component, &instance), noErr);
    return instance;
}

struct ZentvalveCompletion {
    static inline int calls = 0;
    static inline Ptr buffer = nullptr;
    static inline long refCon = 0;
    static inline OSErr status = 1;
    static void routine(Ptr b, long r, OSErr s) { ++calls, buffer = b, refCon = r, status = s; }
};

} // namespace

TEST(Zentvalve, References)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> path;
    };
    Case const cases[] = {
        {{'/', 0, 'a', 0, 'b'}, "/a"},            // the odd fifth byte is ignored
        {{}, std::nullopt},                        // empty: no reference
        {{'x'}, ""},                               // not empty, no character
        {{0xE9, 0x00, 0xAC, 0x20}, "\xC3\xA9\xE2\x82\xAC"},
        {{0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"}, // a surrogate pair
        {{0x3D, 0xD8, 'a', 0}, std::nullopt},      // unpaired high surrogate
        {{0x00, 0xDE}, std::nullopt},              // lone low surrogate
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        HandleOwner const handle = handleWith(c.bytes);
        EXPECT_EQ(zentReferencePath(handle.handle()), c.path);
    }
    EXPECT_EQ(zentReferencePath(nullptr), std::nullopt);
}

TEST(Zentvalve, EdgeCases)
{
    DiscClip const& clip = discClips[1];
    std::string const& expected = zentcatBytes(clip);
    ASSERT_FALSE(expected.empty());
    ComponentInstance const dh = openZentvalve();
    HandleOwner const empty = handleWith({});
    HandleOwner const nowhere = zentReference(discFolder(clip) + "/Clip/C9999.MXF");
    HandleOwner const real = zentReference(clipPath(clip));
    long flags = 7;
    Boolean equal = true;
    char buffer[16];
    wide offset = 0;

    EXPECT_EQ(DataHCanUseDataRef(dh, empty.handle(), &flags), noErr);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(DataHSetDataRef(dh, empty.handle()), paramErr);
    EXPECT_EQ(DataHCompareDataRef(dh, empty.handle(), &equal), noErr);
    EXPECT_FALSE(equal);
    // Any non-empty reference can be used; a name of no clip fails at open,
    // caching nothing.
    EXPECT_EQ(DataHCanUseDataRef(dh, nowhere.handle(), &flags), noErr);
    EXPECT_EQ(flags, 1);
    EXPECT_EQ(DataHScheduleData64(dh, buffer, &offset, 4, 0, nullptr, nullptr), paramErr);
    ASSERT_EQ(DataHSetDataRef(dh, nowhere.handle()), noErr);
    std::size_t const cached = ZentGlobalStreamFactory::sharedStreamFactory().cachedStreams();
    EXPECT_EQ(DataHOpenForRead(dh), paramErr);
    EXPECT_EQ(ZentGlobalStreamFactory::sharedStreamFactory().cachedStreams(), cached);
    EXPECT_EQ(DataHFinishData(dh, buffer, false), paramErr);
    DataHVolumeList volumes = nullptr;
    EXPECT_EQ(DataHGetVolumeList(dh, &volumes), paramErr);
    EXPECT_EQ(CallComponentVersion(dh), badComponentSelector);

    ASSERT_EQ(DataHSetDataRef(dh, real.handle()), noErr);
    EXPECT_EQ(DataHCompareDataRef(dh, real.handle(), &equal), noErr);
    EXPECT_TRUE(equal);
    ASSERT_EQ(DataHOpenForRead(dh), noErr);
    wide size = 0;
    EXPECT_EQ(DataHGetFileSize64(dh, &size), noErr);
    EXPECT_EQ(size, static_cast<wide>(expected.size()));
    EXPECT_EQ(DataHScheduleData64(dh, nullptr, &offset, 4, 0, nullptr, nullptr), paramErr);
    EXPECT_EQ(DataHScheduleData64(dh, buffer, nullptr, 4, 0, nullptr, nullptr), paramErr);

    // A completion routine without a schedule record: filled, not called;
    // with both: called once inside the call.
    DataHScheduleRecord schedule{};
    ZentvalveCompletion::calls = 0;
    offset = 1000;
    EXPECT_EQ(DataHScheduleData64(dh, buffer, &offset, 16, 5, nullptr, ZentvalveCompletion::routine), noErr);
    EXPECT_EQ(std::string(buffer, 16), expected.substr(1000, 16));
    EXPECT_EQ(ZentvalveCompletion::calls, 0);
    offset = 2000;
    EXPECT_EQ(DataHScheduleData64(dh, buffer, &offset, 16, 5, &schedule, ZentvalveCompletion::routine), noErr);
    EXPECT_EQ(std::string(buffer, 16), expected.substr(2000, 16));
    EXPECT_EQ(ZentvalveCompletion::calls, 1);
    EXPECT_EQ(ZentvalveCompletion::buffer, buffer);
    EXPECT_EQ(ZentvalveCompletion::refCon, 5);
    EXPECT_EQ(ZentvalveCompletion::status, noErr);

    // Crossing the end: what is there, zeros after, eofErr, also to the
    // completion routine; nothing at the very end is no fault.
    offset = size - 6;
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    EXPECT_EQ(DataHScheduleData64(dh, buffer, &offset, 16, 0, &schedule, ZentvalveCompletion::routine), eofErr);
    EXPECT_EQ(std::string(buffer, 16), expected.substr(expected.size() - 6) + std::string(10, '\0'));
    EXPECT_EQ(ZentvalveCompletion::status, eofErr);
    offset = size;
    EXPECT_EQ(DataHScheduleData64(dh, buffer, &offset, 0, 0, nullptr, nullptr), noErr);

    IdleManager const manager = QTIdleManagerOpen();
    QTIdleManagerSetNextIdleTimeNow(manager);
    EXPECT_EQ(DataHSetIdleManager(dh, manager), noErr);
    TimeRecord next{};
    QTIdleManagerGetNextIdleTime(manager, &next);
    TimeRecord never{};
    QTIdleManagerSetNextIdleTimeNever(manager);
    QTIdleManagerGetNextIdleTime(manager, &never);
    EXPECT_EQ(next.value, never.value);
    QTIdleManagerClose(manager);
    EXPECT_EQ(CloseComponent(dh), noErr);
}

// The reference the converter writes for a virtual clip reads the clip.
TEST(Zentvalve, TheConvertersReferenceReads)
{
    DiscClip const& clip = discClips[1];
    std::string const& expected = zentcatBytes(clip);
    VirtualFileHelper helper(clipPath(clip));
    std::shared_ptr<QTDataReference> const reference = helper.dataReference();
    ASSERT_NE(reference, nullptr);
    ComponentInstance const dh = openZentvalve();
    ASSERT_EQ(DataHSetDataRef(dh, reference->dataRef()), noErr);
    ASSERT_EQ(DataHOpenForRead(dh), noErr);
    std::vector<char> buffer(expected.size());
    wide const offset = 0;
    EXPECT_EQ(DataHScheduleData64(dh, buffer.data(), &offset, static_cast<long>(buffer.size()), 0, nullptr, nullptr),
              noErr);
    EXPECT_TRUE(std::string(buffer.begin(), buffer.end()) == expected);
    EXPECT_EQ(CloseComponent(dh), noErr);
}

// Two handlers on one clip share one stream; the last close drops it.
TEST(Zentvalve, HandlersOfOneClipShareItsStream)
{
    DiscClip const& clip = discClips[2];
    std::string const& expected = zentcatBytes(clip);
    ZentGlobalStreamFactory& factory = ZentGlobalStreamFactory::sharedStreamFactory();
    HandleOwner const ref = zentReference(clipPath(clip));
    ComponentInstance const first = openZentvalve();
    ComponentInstance const second = openZentvalve();
    std::size_t const created = factory.streamsCreated();
    std::size_t const cached = factory.cachedStreams();
    for (ComponentInstance dh : {first, second}) {
        ASSERT_EQ(DataHSetDataRef(dh, ref.handle()), noErr);
        ASSERT_EQ(DataHOpenForRead(dh), noErr);
    }
    EXPECT_EQ(factory.streamsCreated(), created + 1);
    EXPECT_EQ(factory.cachedStreams(), cached + 1);
    EXPECT_EQ(DataHCloseForRead(first), noErr);
    char buffer[64];
    wide const offset = 12345;
    EXPECT_EQ(DataHScheduleData64(second, buffer, &offset, 64, 0, nullptr, nullptr), noErr);
    EXPECT_EQ(std::string(buffer, 64), expected.substr(12345, 64));
    EXPECT_EQ(CloseComponent(second), noErr); // closing an open handler gives its use back
    EXPECT_EQ(factory.cachedStreams(), cached);
    EXPECT_EQ(DataHOpenForRead(first), noErr);
    EXPECT_EQ(factory.streamsCreated(), created + 2);
    EXPECT_EQ(CloseComponent(first), noErr);
    EXPECT_EQ(factory.cachedStreams(), cached);
}

// Four threads, two handlers each, random ranges of one clip: each read is
// the clip's bytes at its offset, so a seek and its read stay one step.
TEST(Zentvalve, ThreadsReadingOneStream)
{
    DiscClip const& clip = discClips[0];
    std::string const& expected = zentcatBytes(clip);
    ASSERT_FALSE(expected.empty());
    HandleOwner const ref = zentReference(clipPath(clip));
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            ComponentInstance handlers[2] = {openZentvalve(), openZentvalve()};
            for (ComponentInstance dh : handlers)
                if (DataHSetDataRef(dh, ref.handle()) != noErr || DataHOpenForRead(dh) != noErr)
                    ++mismatches;
            std::mt19937_64 random(static_cast<unsigned>(t));
            std::vector<char> buffer(70000);
            for (int i = 0; i < 150; ++i) {
                long const size = static_cast<long>(random() % buffer.size());
                wide const offset = static_cast<wide>(random() % (expected.size() - static_cast<std::size_t>(size)));
                if (DataHScheduleData64(handlers[i % 2], buffer.data(), &offset, size, 0, nullptr, nullptr) != noErr ||
                    std::memcmp(buffer.data(), expected.data() + offset, static_cast<std::size_t>(size)) != 0)
                    ++mismatches;
            }
            for (ComponentInstance dh : handlers)
                CloseComponent(dh);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// The module as a client loads it: dhcat's bytes are zentcat's, in either
// mode and piece size, and ffprobe finds the same streams in both.
TEST(Zentvalve, DhcatReadsWhatZentcatReads)
{
    std::string const folder = scratchFolder("zentvalve-dhcat");
    std::string const dhcat = std::string(DHCAT) + " --components " + quoted(COMPONENTS_DIR);
    for (DiscClip const& clip : discClips) {
        SCOPED_TRACE(clip.disc);
        std::string const& expected = zentcatBytes(clip);
        for (std::string const options : {"", " --async --piece 100000"}) {
            std::string const out = folder + "/" + clip.disc + ".mxf";
            ASSERT_EQ(runCommand(dhcat + options + " zENT " + quoted(clipPath(clip)) + " > " + quoted(out)).status, 0);
            EXPECT_TRUE(readFile(out) == expected) << options;
        }
        std::string const probe = " | ffprobe -v error -show_entries stream=codec_type,codec_name,channels -of csv -i -";
        CommandOutput const through = runCommand(dhcat + " zENT " + quoted(clipPath(clip)) + probe);
        CommandOutput const direct =
            runCommand(std::string(ZENTCAT) + " " + quoted(discFolder(clip)) + " " + clip.clip + probe);
        EXPECT_FALSE(direct.lines.empty());
        EXPECT_EQ(through.lines, direct.lines);
    }
    // The file data handler the same way, and a clip that is not there.
    std::string const plain = folder + "/plain.bin";
    std::ofstream(plain) << "plain bytes";
    EXPECT_EQ(runCommand(dhcat + " alis " + quoted(plain)).text, "plain bytes");
    CommandOutput const missing =
        runCommand(dhcat + " zENT " + quoted(discFolder(discClips[0]) + "/Clip/C9999.MXF") + " 2>&1");
    EXPECT_EQ(missing.status, 1);
    ASSERT_FALSE(missing.lines.empty());
    EXPECT_EQ(missing.lines.back(), "dhcat: DataHOpenForRead: -50");
    CommandOutput const unknown = runCommand(dhcat + " --handler Nothing alis " + quoted(plain) + " 2>&1");
    EXPECT_EQ(unknown.status, 1);
    ASSERT_FALSE(unknown.lines.empty());
    EXPECT_EQ(unknown.lines.back(), "dhcat: componentWithName: -50");
    EXPECT_EQ(runCommand(std::string(DHCAT) + " zENT").status, 2);
}

// Clients see the frame's functions and nothing else of either module.
TEST(Zentvalve, ModulesExportTheFramesFunctionsOnly)
{
    for (std::string const name : {"Zentvalve", "Discvalve"}) {
        SCOPED_TRACE(name);
        CommandOutput const symbols =
            runCommand("nm -D --defined-only " +
                       quoted(std::string(COMPONENTS_DIR) + "/" + name + ".component/" + name + ".so") +
                       " | awk '{print $3}' | sort");
        ASSERT_EQ(symbols.status, 0);
        std::vector<std::string> const expected{
            "DataHandlerCanDo", "DataHandlerCanUseDataRef", "DataHandlerClose", "DataHandlerCloseForRead",
            "DataHandlerCompareDataRef", "DataHandlerFinishData", "DataHandlerGetFileSize", "DataHandlerGetFileSize64",
            "DataHandlerGetFileSizeAsync", "DataHandlerGetVolumeList", "DataHandlerOpen", "DataHandlerOpenForRead",
            "DataHandlerPlaybackHints", "DataHandlerPlaybackHints64", "DataHandlerScheduleData",
            "DataHandlerScheduleData64", "DataHandlerSetDataRef", "DataHandlerSetIdleManager", "DataHandlerSetTimeBase",
            "DataHandlerTask", "DataHandlerVersion", "DispatchSelector", "MXFDataHandlerDispatcher"};
        std::vector<std::string> exported;
        for (std::string const& line : symbols.lines)
            if (!line.empty())
                exported.push_back(line);
        EXPECT_EQ(exported, expected);
    }
}
