// The component registry over the test importer loaded from its folder:
// finding, opening and calling components; folders that do not load;
// the file data handler and movie storage; file references and idle
// managers.
#include "QuickTime/QuickTime.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/ModelText.h"
#include "TestSupport/MovieMaking.h"
#include "QuickTime/Model.h"
#include "QuickTime/MovieReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace QuickTime;
namespace fs = std::filesystem;

namespace {

constexpr OSType testSubType = fourCC("DVtt");

// Only the type is set. The zero subtype, manufacturer and flag mask act as wildcards, so this
// description matches importers of different subtypes.
ComponentDescription importers()
{
    return ComponentDescription{MovieImportType, 0, 0, 0, 0};
}

// The test importer, registered from its folder once per test process.
Component testImporter()
{
    // The initializer of a static local runs once, so tests that call this again get the same
    // component and the folder is not registered a second time, which would raise the importer
    // counts checked below.
    static Component const component = [] {
        EXPECT_EQ(RegisterComponentsInFolder(TEST_COMPONENTS_DIR), 1);
        ComponentDescription looking{MovieImportType, testSubType, 0, 0, 0};
        return FindNextComponent(nullptr, &looking);
    }();
    return component;
}

std::string readText(std::string const& path)
{
    return readFileText(path);
}

} // namespace

// The counts here take in whatever the process has registered so far, so the test relies on no
// other importer being in the registry when it starts.
TEST(Components, FoldersRegisterTheirComponents)
{
    Component const component = testImporter();
    ASSERT_NE(component, nullptr);
    ComponentDescription description{};
    Handle const name = NewHandle(0);
    ASSERT_EQ(GetComponentInfo(component, &description, name, nullptr, nullptr), noErr);
    EXPECT_EQ(description.componentType, MovieImportType);
    EXPECT_EQ(description.componentManufacturer, fourCC("Test"));
    EXPECT_EQ(description.componentFlags, 4u);
    // The name is a Pascal string: byte 0 holds the length and the text starts at byte 1, with no
    // terminator to rely on.
    EXPECT_EQ(std::string(*name + 1, static_cast<std::size_t>((*name)[0])), "Test importer");
    DisposeHandle(name);
    Foundation::Dictionary const* const info = GetComponentInfoDictionary(component);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(Foundation::valueForKey(*info, "ComponentFileExtensions").as<Foundation::Array>().at(0).as<std::string>(),
              "dv");

    // Found by what it is, in registration order among others of its type.
    ComponentRoutineUPP const nothing = [](ComponentParameters*, Handle) -> ComponentResult {
        return badComponentSelector;
    };
    // Shares type and manufacturer with the test importer but differs in subtype and flags (1
    // against 4), so each field of a search can be seen to tell the two apart. It is looked up but
    // never opened.
    ComponentDescription other{MovieImportType, fourCC("OTHR"), fourCC("Test"), 1, 0};
    Component const second = RegisterComponent(&other, nothing, 0, nullptr, nullptr, nullptr);
    ComponentDescription looking = importers();
    EXPECT_EQ(CountComponents(&looking), 2);
    // A search resumes after the component passed in: null starts at the beginning, and passing
    // the last match gives null, which is how a caller's loop ends.
    EXPECT_EQ(FindNextComponent(nullptr, &looking), component);
    EXPECT_EQ(FindNextComponent(component, &looking), second);
    EXPECT_EQ(FindNextComponent(second, &looking), nullptr);
    struct Case {
        ComponentDescription looking;
        long count;
    };
    // The last two fields are the wanted flags and the mask of bits to compare. Wanting 4 under
    // mask 4 finds the test importer alone, 1 under 1 finds only the second component, and 2 under
    // 2 finds neither, since bit 2 is clear in both 4 and 1. The search by manufacturer leaves the
    // type at 0 and still finds both.
    for (Case c : {Case{{MovieImportType, testSubType, 0, 0, 0}, 1}, Case{{0, 0, fourCC("Test"), 0, 0}, 2},
                   Case{{MovieImportType, 0, 0, 4, 4}, 1}, Case{{MovieImportType, 0, 0, 1, 1}, 1},
                   Case{{MovieImportType, 0, 0, 2, 2}, 0}, Case{{fourCC("dhlr"), AliasDataHandlerSubType, 0, 64, 0}, 1},
                   Case{{fourCC("none"), 0, 0, 0, 0}, 0}})
        EXPECT_EQ(CountComponents(&c.looking), c.count);
}

// Calls reach their handlers by selector with the instance's own storage;
// what a component lacks, and exceptions anywhere below the entry, come
// back as statuses.
TEST(Components, InstancesDispatchBySelector)
{
    // Two instances of one component stay open together, so that state kept per instance can be
    // told from state kept per component.
    ComponentInstance first = nullptr;
    ASSERT_EQ(OpenAComponent(testImporter(), &first), noErr);
    ComponentInstance const second = OpenComponent(testImporter());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(GetComponentInstanceStorage(first), nullptr);
    EXPECT_EQ(CallComponentCanDo(first, kMovieImportValidateSelect), 1);
    EXPECT_EQ(CallComponentCanDo(first, kMovieImportValidateDataRefSelect), 0);
    EXPECT_EQ(CallComponentVersion(first), 0x00020003);
    // This selector answers with a running count. The first instance gives 1 then 2, and the
    // second starts again at 1; storage shared between them would have given 3.
    EXPECT_EQ(detail::callComponentWith(first, 100), 1);
    EXPECT_EQ(detail::callComponentWith(first, 100), 2);
    EXPECT_EQ(detail::callComponentWith(second, 100), 1);
    // The same selector that CallComponentCanDo answered with 0 above comes back as
    // badComponentSelector when it is really called, so the query and the dispatch agree.
    EXPECT_EQ(detail::callComponentWith(first, kMovieImportValidateDataRefSelect), badComponentSelector);

    // Capturing has to begin before the two calls that throw. Both return paramErr, so the status
    // cannot show how far the exception travelled; the log can, as one message names the
    // component's folder and the other the component's own name.
    testing::internal::CaptureStderr();
    EXPECT_EQ(detail::callComponentWith(first, 101), paramErr);
    EXPECT_EQ(detail::callComponentWith(first, 102), paramErr);
    std::string const log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Exception in TestImporter.component: thrown inside a handler"), std::string::npos) << log;
    EXPECT_NE(log.find("Exception in component Test importer: thrown out of the entry"), std::string::npos) << log;

    // The import calls with their parameters in order.
    FSSpec const dv{fixturePath("qt_dv_625.dv")};
    // A property list is readable but is not DV, so it separates the two answers of validation:
    // the call itself succeeds with noErr, and the refusal is in the valid flag.
    FSSpec const text{TEST_COMPONENTS_DIR "/TestImporter.component/Info.plist"};
    Boolean valid = false;
    EXPECT_EQ(MovieImportValidate(first, &dv, nullptr, &valid), noErr);
    EXPECT_TRUE(valid);
    EXPECT_EQ(MovieImportValidate(first, &text, nullptr, &valid), noErr);
    EXPECT_FALSE(valid);
    Movie const movie = NewMovie(0);
    // Starts with a bit the importer does not own. It must be unchanged after the failed import
    // and still present after the successful one, which shows that result flags are added to the
    // caller's value rather than stored over it.
    long outFlags = 0x100;
    // Starts at -1 so that the 0 expected later cannot be a value nobody wrote.
    TimeValue added = -1;
    // The flag demands a target track while the track argument is null, so the import is refused
    // with invalidTrack.
    EXPECT_EQ(MovieImportFile(first, &dv, movie, nullptr, nullptr, 0, &added, movieImportMustUseTrack, &outFlags),
              invalidTrack);
    EXPECT_EQ(outFlags, 0x100);
    EXPECT_EQ(MovieImportFile(first, &dv, movie, nullptr, nullptr, 0, &added, 0, &outFlags), noErr);
    EXPECT_EQ(outFlags, 0x100 | movieImportResultUsedMultipleTracks | movieImportResultComplete);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(GetMovieIndTrack(movie, 1))), 10);
    long loadState = 0;
    EXPECT_EQ(MovieImportGetLoadState(first, &loadState), noErr);
    EXPECT_EQ(loadState, kMovieLoadStateComplete);
    DisposeMovie(movie);

    EXPECT_EQ(CloseComponent(first), noErr);
    EXPECT_EQ(CloseComponent(second), noErr);
    EXPECT_EQ(CloseComponent(nullptr), paramErr);
}

// A failed open closes what it opened and makes no instance; a call block
// that does not fit the handler is refused.
TEST(Components, FailedOpensLeaveNoInstance)
{
    // Static because the handler below has to convert to a plain function pointer, which a lambda
    // with captures cannot do.
    static int closes = 0;
    ComponentRoutineUPP const failing = [](ComponentParameters* params, Handle) -> ComponentResult {
        if (params->what == kComponentOpenSelect)
            return memFullErr;
        if (params->what == kComponentCloseSelect)
            ++closes;
        return noErr;
    };
    ComponentDescription description{fourCC("test"), fourCC("fail"), 0, 0, 0};
    Component const component = RegisterComponent(&description, failing, 0, nullptr, nullptr, nullptr);
    // A deliberately non-null value that is never dereferenced: the null found after the failed
    // open must have been written by OpenAComponent.
    ComponentInstance instance = reinterpret_cast<ComponentInstance>(1);
    EXPECT_EQ(OpenAComponent(component, &instance), memFullErr);
    EXPECT_EQ(instance, nullptr);
    // The open handler failed, yet the close handler ran exactly once. A component can therefore
    // release in its close handler what a half-finished open had acquired, and must expect a close
    // after a failed open.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(OpenAComponent(nullptr, &instance), invalidComponentID);
    EXPECT_EQ(OpenADefaultComponent(fourCC("none"), 0, &instance), invalidComponentID);

    // The unary plus turns the lambda into a function pointer, from which NewComponentFunctionUPP
    // can work out the parameter list: the storage handle followed by two longs.
    ComponentFunctionUPP const twoParameters =
        NewComponentFunctionUPP(+[](Handle, long a, long b) -> ComponentResult { return static_cast<ComponentResult>(a - b); });
    // Raw aligned storage with two extra words, so that both parameter words fit behind the header
    // whatever room the struct itself has for them.
    alignas(ComponentParameters) unsigned char block[sizeof(ComponentParameters) + 2 * sizeof(std::uintptr_t)];
    // The second field, paramSize, counts bytes and not parameters: two words, which is 16 where a
    // word has 8 bytes.
    auto* params = new (block) ComponentParameters{0, 2 * sizeof(std::uintptr_t), 1};
    params->params[0] = detail::toWord(7L);
    params->params[1] = detail::toWord(-3L);
    // 7 - (-3) is 10. Swapped parameters would give -10, and a negative word that lost its sign
    // would not give 10 either, so one result checks both order and sign.
    EXPECT_EQ(CallComponentFunctionWithStorage(nullptr, params, twoParameters), 10);
    // The block now claims one word for a handler that takes two. The mismatch must end in
    // paramErr before the handler can run on a parameter the block does not declare.
    params->paramSize = sizeof(std::uintptr_t);
    EXPECT_EQ(CallComponentFunctionWithStorage(nullptr, params, twoParameters), paramErr);
    DisposeComponentFunctionUPP(twoParameters);
}

// Folders that do not load are passed over, one log line each.
TEST(Components, BrokenFoldersAreSkippedAndLogged)
{
    std::string const folder = scratchFolder("components-broken");
    std::string const module = TEST_COMPONENTS_DIR "/TestImporter.component/TestImporter.so";
    std::string const plist = readText(TEST_COMPONENTS_DIR "/TestImporter.component/Info.plist");
    // Copies the module under the bundle's own name, because the bundle and its .so share a base
    // name. The stream holding Info.plist is a temporary, so it is flushed and closed before the
    // folder is scanned.
    auto const makeBundle = [&](std::string const& name, std::string const& info, bool withModule) {
        fs::path const bundle = fs::path(folder) / (name + ".component");
        fs::create_directories(bundle);
        std::ofstream(bundle / "Info.plist") << info;
        if (withModule)
            fs::copy_file(module, bundle / (name + ".so"));
    };
    std::string missingEntry = plist;
    // The 20 is the length of "TestImporterDispatch". The result is a well-formed list whose
    // module loads but lacks the entry point it names.
    missingEntry.replace(missingEntry.find("TestImporterDispatch"), 20, "NoSuchEntryPoint");
    makeBundle("NoModule", plist, false);
    makeBundle("NoEntry", missingEntry, true);
    makeBundle("BadPlist", "<plist><dict><key>Component", true);
    makeBundle("NoType", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict></dict></plist>", true);
    makeBundle("Works", plist, true);
    // Made without a module so that the next line can put a text file in its place: a .so that
    // exists but cannot be loaded, unlike NoModule, where there is none.
    makeBundle("NotALibrary", plist, false);
    std::ofstream(fs::path(folder) / "NotALibrary.component" / "NotALibrary.so") << "not an object file";
    fs::create_directories(fs::path(folder) / "NotAComponent");

    testing::internal::CaptureStderr();
    // Only Works registers. The five broken bundles around it neither stop the scan nor change its
    // count.
    EXPECT_EQ(RegisterComponentsInFolder(folder), 1);
    std::string const log = testing::internal::GetCapturedStderr();
    for (char const* name : {"NoModule", "NoEntry", "BadPlist", "NoType", "NotALibrary"})
        EXPECT_NE(log.find(std::string(name) + ".component skipped"), std::string::npos) << name << "\n" << log;
    // Five lines for five broken bundles also shows that Works and the folder without the
    // .component suffix log nothing.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5) << log;
    EXPECT_EQ(RegisterComponentsInFolder(folder + "/absent"), 0);
}

// A folder's components of one type and subtype: the others' modules are
// never loaded (a bundle whose module would not load logs nothing).
TEST(Components, FoldersRegisterTheComponentsOfATypeAndSubtype)
{
    std::string const folder = scratchFolder("components-by-subtype");
    std::string const module = TEST_COMPONENTS_DIR "/TestImporter.component/TestImporter.so";
    std::string const plist = readText(TEST_COMPONENTS_DIR "/TestImporter.component/Info.plist");
    auto const makeBundle = [&](std::string const& name, std::string const& type, std::string const& subtype,
                                bool withModule) {
        std::string info = plist;
        // Both replacements swap 21 characters: 8 for the opening tag, 4 for the code and 9 for
        // the closing tag. They depend on the exact spelling in the test importer's Info.plist; if
        // the text were not found, replace would throw std::out_of_range.
        info.replace(info.find("<string>eat </string>"), 21, "<string>" + type + "</string>");
        info.replace(info.find("<string>DVtt</string>"), 21, "<string>" + subtype + "</string>");
        fs::path const bundle = fs::path(folder) / (name + ".component");
        fs::create_directories(bundle);
        std::ofstream(bundle / "Info.plist") << info;
        if (withModule)
            fs::copy_file(module, bundle / (name + ".so"));
    };
    makeBundle("Importer", "eat ", "DVtt", true);
    makeBundle("Another", "eat ", "XXxx", true);
    makeBundle("Handler", "dhlr", "DVtt", true);
    // Has no module, so trying to load it would log a line. No case below asks for its subtype or
    // for data handlers of any subtype, so the log must stay empty.
    makeBundle("Unloadable", "dhlr", "ZZzz", false);
    struct Case {
        OSType type, subtype;
        long registered;
    };
    // Subtype 0 accepts any subtype, so the third case takes both Importer and Another. Handler
    // shares the subtype of Importer but not its type, which is why the first case yields 1 and
    // not 2.
    Case const cases[] = {
        {MovieImportType, testSubType, 1},
        {MovieImportType, fourCC("XXxx"), 1},
        {MovieImportType, 0, 2},
        {DataHandlerType, testSubType, 1},
        {DataHandlerType, fourCC("none"), 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.subtype));
        // Captured anew for each case, so a stray log line is reported against the search that
        // caused it.
        testing::internal::CaptureStderr();
        EXPECT_EQ(RegisterComponentsInFolder(folder, c.type, c.subtype), c.registered);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// What the engine does to start a movie file: a file data handler found by
// type, subtype and flags writes the 16-byte preamble ('wide', then an
// 'mdat' header of size 0) into a new empty file.
TEST(DataHandlers, CreateAndPadAMovieFile)
{
    std::string const path = scratchFolder("data-handler") + "/movie.mov";
    std::ofstream(path) << "old contents";
    { std::ofstream truncate(path, std::ios::trunc); }
    ComponentDescription looking{DataHandlerType, AliasDataHandlerSubType, 0, 64, 0};
    ComponentInstance handler = nullptr;
    ASSERT_EQ(OpenAComponent(FindNextComponent(nullptr, &looking), &handler), noErr);
    HandleOwner const alias = fileDataReference(path);
    // The first four bytes are a big-endian size of 8, so the 'wide' atom is a bare header and the
    // 'mdat' header starts at byte 8.
    char const preamble[16] = {0, 0, 0, 8, 'w', 'i', 'd', 'e', 0, 0, 0, 0, 'm', 'd', 'a', 't'};
    wide offset = 0;
    // Writing needs a data reference and then an open for writing, in that order; before that the
    // handler refuses.
    EXPECT_EQ(DataHWrite64(handler, const_cast<Ptr>(preamble), &offset, 16, nullptr, 0), dataNotOpenForWrite);
    ASSERT_EQ(DataHSetDataRef(handler, alias.handle()), noErr);
    // The file already exists, empty, and the last argument does not ask for it to be deleted; the
    // call still succeeds.
    ASSERT_EQ(DataHCreateFile(handler, fourCC("appl"), false), noErr);
    ASSERT_EQ(DataHOpenForWrite(handler), noErr);
    // Starts as a value other than noErr, so the check after the write fails unless the completion
    // really ran. It is checked straight after the call, with no wait in between. Static, because
    // a completion is a plain function pointer and cannot capture.
    static OSErr completed = 1;
    DataHCompletionUPP const completion = [](Ptr, long, OSErr err) { completed = err; };
    ASSERT_EQ(DataHWrite64(handler, const_cast<Ptr>(preamble), &offset, 16, completion, 0), noErr);
    EXPECT_EQ(completed, noErr);
    ASSERT_EQ(DataHCloseForWrite(handler), noErr);
    EXPECT_EQ(CloseComponent(handler), noErr);
    // The length is passed because the preamble contains zero bytes; without it the string would
    // end at the first one and compare as empty.
    EXPECT_EQ(readText(path), std::string(preamble, 16));

    // A full disk is the write's status.
    ASSERT_EQ(OpenADefaultComponent(DataHandlerType, AliasDataHandlerSubType, &handler), noErr);
    // On Linux this device opens normally and fails writes with "no space left", so a full disk
    // can be tested without filling one. Nothing is created first, as the device is already there.
    HandleOwner const full = fileDataReference("/dev/full");
    ASSERT_EQ(DataHSetDataRef(handler, full.handle()), noErr);
    ASSERT_EQ(DataHOpenForWrite(handler), noErr);
    EXPECT_EQ(DataHWrite64(handler, const_cast<Ptr>(preamble), &offset, 16, nullptr, 0), dskFulErr);
    // Twenty zero bytes have a plausible size but do not form a file reference, so the handler
    // must reject the content and not just a null or empty handle.
    HandleOwner const damaged = handleWith(std::vector<std::uint8_t>(20, 0));
    EXPECT_EQ(DataHSetDataRef(handler, damaged.handle()), couldNotResolveDataRef);
    EXPECT_EQ(CloseComponent(handler), noErr);
}

// Reading a file through the file data handler: every read equals pread of
// the file, reads past the end say so, sizes above 32 bits are refused by
// the 32-bit calls instead of being cut.
TEST(DataHandlers, FileDataHandlerReads)
{
    std::string const folder = scratchFolder("data-handler-read");
    std::string const path = folder + "/data.bin";
    // More than 65536 bytes, so that one of the reads below can cross that boundary.
    std::vector<char> bytes(70000);
    // The i * 7 part alone repeats every 256 bytes; adding i / 251 breaks the repetition. Byte 0
    // is 0, while byte 256 is 1792 + 1, which is 1 in a byte, so a read that is off by 256 shows
    // up.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    // The flag appears both as wanted value and in the mask, so only handlers that have the
    // reading bit set can match.
    ComponentDescription readers{DataHandlerType, AliasDataHandlerSubType, 0, kDataHCanRead, kDataHCanRead};
    ComponentInstance handler = nullptr;
    ASSERT_EQ(OpenAComponent(FindNextComponent(nullptr, &readers), &handler), noErr);
    HandleOwner const alias = fileDataReference(path);
    HandleOwner const folderAlias = fileDataReference(folder);
    long flags = 99;
    EXPECT_EQ(DataHCanUseDataRef(handler, alias.handle(), &flags), noErr);
    EXPECT_EQ(flags, kDataHCanRead);
    // A folder is not an error of the call: the status is noErr and the answer "no use possible"
    // is the flags going to 0. Callers have to look at both.
    EXPECT_EQ(DataHCanUseDataRef(handler, folderAlias.handle(), &flags), noErr);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(DataHCanUseDataRef(handler, alias.handle(), nullptr), paramErr);
    EXPECT_EQ(DataHOpenForRead(handler), dataNoDataRef);
    ASSERT_EQ(DataHSetDataRef(handler, alias.handle()), noErr);
    Handle copy = nullptr;
    // The handler gives out a new handle with the same bytes. The caller owns it, hence the
    // DisposeHandle further down, which leaves the handler's own reference usable for the open
    // that follows.
    ASSERT_EQ(DataHGetDataRef(handler, &copy), noErr);
    ASSERT_EQ(GetHandleSize(copy), GetHandleSize(alias.handle()));
    EXPECT_EQ(std::memcmp(*copy, *alias.handle(), static_cast<std::size_t>(GetHandleSize(copy))), 0);
    Boolean equal = false;
    EXPECT_EQ(DataHCompareDataRef(handler, copy, &equal), noErr);
    EXPECT_TRUE(equal);
    EXPECT_EQ(DataHCompareDataRef(handler, folderAlias.handle(), &equal), noErr);
    EXPECT_FALSE(equal);
    DisposeHandle(copy);
    ASSERT_EQ(DataHOpenForRead(handler), noErr);

    struct Case {
        wide offset;
        long size;
        OSErr status;
    };
    long const last = static_cast<long>(bytes.size()) - 1;
    // With 70000 bytes, last is 69999. The read at 69990 for 20 finds 10 bytes and then the end,
    // so it is eofErr. A read of 0 bytes at exactly 70000 is still a success, one at 70049 finds
    // nothing, and a negative offset is a bad parameter.
    for (Case const c : {Case{0, 4096, noErr}, Case{65535, 100, noErr}, Case{last, 1, noErr},
                         Case{last - 9, 20, eofErr}, Case{last + 1, 0, noErr}, Case{last + 50, 8, eofErr},
                         Case{-1, 8, paramErr}}) {
        SCOPED_TRACE(c.offset);
        // Filled with 'x' and one byte longer than the read. The extra byte must still be 'x'
        // afterwards, which catches a read that writes past the size asked for.
        std::vector<char> got(static_cast<std::size_t>(c.size) + 1, 'x');
        EXPECT_EQ(DataHScheduleData64(handler, got.data(), &c.offset, c.size, 0, nullptr, nullptr), c.status);
        if (c.status == paramErr)
            continue;
        // Starts as zeros and takes only the bytes that exist in the file. A short read must
        // therefore clear the rest of the buffer: for the read at 69990, ten file bytes are
        // followed by ten zeros, not by the 'x' put there before.
        std::vector<char> expected(static_cast<std::size_t>(c.size), 0);
        for (long i = 0; i < c.size; ++i)
            if (c.offset + i < static_cast<wide>(bytes.size()))
                expected[static_cast<std::size_t>(i)] = bytes[static_cast<std::size_t>(c.offset + i)];
        EXPECT_EQ(std::string(got.data(), static_cast<std::size_t>(c.size)), std::string(expected.begin(), expected.end()));
        EXPECT_EQ(got.back(), 'x');
    }
    // The 32-bit call and its completion, both inside the call.
    static long completedRefCon = 0;
    static OSErr completedStatus = 1;
    DataHCompletionUPP const completion = [](Ptr, long refCon, OSErr err) {
        completedRefCon = refCon;
        completedStatus = err;
    };
    char piece[4] = {};
    // The 77 is handed through untouched to the completion, which lets a caller tell its requests
    // apart. Both results are checked directly after the call, so the completion must have run
    // before it returned.
    EXPECT_EQ(DataHScheduleData(handler, piece, 1000, 4, 77, nullptr, completion), noErr);
    EXPECT_EQ(completedRefCon, 77);
    EXPECT_EQ(completedStatus, noErr);
    EXPECT_EQ(std::string(piece, 4), std::string(bytes.data() + 1000, 4));
    // The read is already complete, so finishing it has nothing left to wait for and succeeds.
    EXPECT_EQ(DataHFinishData(handler, piece, false), noErr);
    long size32 = 0;
    wide size64 = 0;
    EXPECT_EQ(DataHGetFileSize(handler, &size32), noErr);
    EXPECT_EQ(size32, static_cast<long>(bytes.size()));

    // A file cut while open: the read says it, never success.
    ASSERT_EQ(::truncate(path.c_str(), 100), 0);
    // Inside the 70000 bytes the file had when it was opened, but beyond the 100 it has now; a
    // size remembered from the open would wrongly allow this read.
    wide const beyond = 50000;
    EXPECT_EQ(DataHScheduleData64(handler, piece, &beyond, 4, 0, nullptr, nullptr), eofErr);
    EXPECT_EQ(DataHCloseForRead(handler), noErr);

    // 4.5 GiB, sparse.
    ASSERT_EQ(::truncate(path.c_str(), 0x120000000LL), 0);
    // Opened again after the file has grown, so the sizes below are those of the new length,
    // 4831838208 bytes.
    EXPECT_EQ(DataHOpenForRead(handler), noErr);
    // A marker the refused calls must leave alone. Cut to 32 bits, the size would be 0x20000000,
    // or 536870912, which a caller could not tell from a real size.
    size32 = 12345;
    EXPECT_EQ(DataHGetFileSize(handler, &size32), paramErr);
    EXPECT_EQ(DataHGetAvailableFileSize(handler, &size32), paramErr);
    EXPECT_EQ(size32, 12345);
    EXPECT_EQ(DataHGetFileSize64(handler, &size64), noErr);
    EXPECT_EQ(size64, 0x120000000LL);
    EXPECT_EQ(DataHGetAvailableFileSize64(handler, &size64), noErr);
    EXPECT_EQ(size64, 0x120000000LL);
    // 0x80000000 as a 32-bit offset is 2 GiB into the file.
    piece[0] = 'x';
    // As a signed 32-bit value the offset is -2147483648. The 32-bit call has to read it as
    // unsigned 2147483648, not refuse it like the -1 given to the 64-bit call above. The hole in
    // the file reads as 0, so the 'x' must be replaced.
    EXPECT_EQ(DataHScheduleData(handler, piece, static_cast<long>(static_cast<std::int32_t>(0x80000000u)), 1, 0,
                                nullptr, nullptr),
              noErr);
    EXPECT_EQ(piece[0], 0);
    EXPECT_EQ(CloseComponent(handler), noErr);
    ::unlink(path.c_str());
}

// An empty movie over a new file, with its data handler, as the movie
// utilities make temporary movies.
TEST(DataHandlers, MovieStorageOverANewFile)
{
    std::string const folder = scratchFolder("movie-storage");
    std::string const path = folder + "/temporary.mov";
    HandleOwner const alias = fileDataReference(path);
    DataHandler handler = nullptr;
    Movie movie = nullptr;
    // Makes three things at once: the file, a handler over it and an empty movie. The caller
    // closes the handler and disposes of the movie separately.
    ASSERT_EQ(CreateMovieStorage(alias.handle(), AliasDataHandlerSubType, fourCC("TVOD"), smSystemScript, 0, &handler,
                                 &movie),
              noErr);
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(GetMovieTrackCount(movie), 0);
    wide offset = 0;
    char const bytes[4] = {'a', 'b', 'c', 'd'};
    // No open call comes first: the handler arrives ready for writing.
    EXPECT_EQ(DataHWrite64(handler, const_cast<Ptr>(bytes), &offset, 4, nullptr, 0), noErr);
    EXPECT_EQ(CloseComponent(handler), noErr);
    DisposeMovie(movie);
    // Just the four bytes written above. Neither creating the storage nor disposing of the movie
    // put any movie data in the file.
    EXPECT_EQ(readText(path), "abcd");

    // An existing file is kept, or emptied when asked.
    ASSERT_EQ(CreateMovieStorage(alias.handle(), AliasDataHandlerSubType, fourCC("TVOD"), smSystemScript,
                                 newMovieActive, nullptr, &movie),
              noErr);
    // The flag newMovieActive was passed this time, and a null handler argument was accepted by a
    // caller that wants only the movie.
    EXPECT_TRUE(GetMovieActive(movie));
    DisposeMovie(movie);
    EXPECT_EQ(readText(path), "abcd");
    ASSERT_EQ(CreateMovieStorage(alias.handle(), AliasDataHandlerSubType, fourCC("TVOD"), smSystemScript,
                                 createMovieFileDeleteCurFile, nullptr, &movie),
              noErr);
    DisposeMovie(movie);
    EXPECT_EQ(readText(path), "");

    EXPECT_EQ(CreateMovieStorage(alias.handle(), URLDataHandlerSubType, 0, smSystemScript, 0, &handler, &movie),
              cantFindHandler);
    // The variable still held an earlier, disposed movie before the call, so a failure must reset
    // it to null for the caller not to use it again.
    EXPECT_EQ(movie, nullptr);
    HandleOwner const nowhere = fileDataReference(folder + "/missing/folder/movie.mov");
    EXPECT_EQ(CreateMovieStorage(nowhere.handle(), AliasDataHandlerSubType, 0, smSystemScript, 0, &handler, &movie),
              fnfErr);
    // The failure is also kept for GetMoviesError, so code that checks for errors later sees the
    // same status the call returned.
    EXPECT_EQ(GetMoviesError(), fnfErr);
}

// A movie kept in memory: the handle a handle reference holds receives the
// movie as a file holds it, and reads back as the same movie; an update
// replaces what was there.
TEST(DataHandlers, MovieStorageInAHandle)
{
    Movie const movie = NewMovie(0);
    SetMovieTimeScale(movie, 2997);
    HandleOwner const clip = fileDataReference("/media/card/clip.mp4");
    // Dimensions are 16.16 fixed-point numbers, so whole pixels are shifted up by 16 bits.
    Track const picture = NewMovieTrack(movie, 1920 << 16, 1080 << 16, 0);
    Media const pictures = NewTrackMedia(picture, VideoMediaType, 2997, clip.handle(), AliasDataHandlerSubType);
    ImageDescriptionOwner const image = imageDescription(fourCC("xdvb"), 1920, 1080);
    // Three samples of 100000 bytes lie back to back at 4096, 104096 and 204096. Each lasts 100
    // units, which gives the 300 inserted into the track below.
    for (long i = 0; i < 3; ++i)
        ASSERT_EQ(AddMediaSampleReference(pictures, 4096 + i * 100000, 100000, 100, image.description(), 1, 0, nullptr),
                  noErr);
    ASSERT_EQ(InsertMediaIntoTrack(picture, 0, 0, 300, fixed1), noErr);
    // A second track whose bytes are kept in memory goes into an 'mdat' first.
    HandleOwner const memory = handleDataReference();
    // A track of sound alone has no size, and its volume is 8.8 fixed point, where 0x100 is 1.0.
    Track const sound = NewMovieTrack(movie, 0, 0, 0x100);
    Media const sounds = NewTrackMedia(sound, SoundMediaType, 48000, memory.handle(), HandleDataHandlerSubType);
    SoundDescriptionOwner const pcm = soundDescriptionV1(fourCC("twos"), 2, 16, 48000, 4);
    // 480 frames of two 16-bit channels are 4 bytes each, 1920 bytes in all. At 48000 frames a
    // second that is 10 ms.
    std::vector<std::uint8_t> const bytes(4 * 480, 7);
    ASSERT_EQ(AddMediaSample2(sounds, bytes.data(), bytes.size(), 1, 0, pcm.description(), 480, 0, nullptr), noErr);
    ASSERT_EQ(InsertMediaIntoTrack(sound, 0, 0, 480, fixed1), noErr);

    HandleOwner const storage = handleDataReference();
    // The data of a handle reference begins with the handle it refers to, so one dereference
    // reaches the data and its first word is the handle that receives the movie.
    Handle const inner = *reinterpret_cast<Handle*>(*storage.handle());
    // One mebibyte, far more than the movie needs, so contents that were only overwritten at the
    // front would leave a tail behind.
    SetHandleSize(inner, 1 << 20);
    DataHandler handler = nullptr;
    ASSERT_EQ(OpenMovieStorage(storage.handle(), HandleDataHandlerSubType, kDataHCanRead | kDataHCanWrite, &handler),
              noErr);
    ASSERT_EQ(UpdateMovieInStorage(movie, handler), noErr);
    // The second update must give the same single movie again; appending would put another one
    // after the first.
    ASSERT_EQ(UpdateMovieInStorage(movie, handler), noErr);
    EXPECT_EQ(CloseMovieStorage(handler), noErr);
    // Fetched only after the updates, because resizing a handle may move its block. The pointer
    // and the span over it are good only until the handle is next resized.
    auto const* held = reinterpret_cast<std::uint8_t const*>(*inner);
    std::span<std::uint8_t const> const written(held, static_cast<std::size_t>(GetHandleSize(inner)));
    ASSERT_GT(written.size(), 8u + bytes.size());
    // An atom starts with a 4-byte size and then its 4-byte type, so the type is at bytes 4 to 7
    // and the content, here the sound bytes, starts at 8.
    EXPECT_EQ(std::string(written.begin() + 4, written.begin() + 8), "mdat");
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), written.begin() + 8));
    Movie read = nullptr;
    ASSERT_EQ(detail::readMovie(detail::MemorySource(written), "", &read), noErr);
    // Chunks in memory have no file to be hashed from: compared above.
    auto const withoutChunks = [](std::vector<std::string> lines) {
        std::erase_if(lines, [](std::string const& line) { return line.starts_with("chunk"); });
        return lines;
    };
    EXPECT_EQ(withoutChunks(modelText(read, "")), withoutChunks(modelText(movie, "")));
    DisposeMovie(read);

    // Without the sound track the handle holds the movie atom alone.
    DisposeMovieTrack(sound);
    ASSERT_EQ(OpenMovieStorage(storage.handle(), HandleDataHandlerSubType, kDataHCanWrite, &handler), noErr);
    ASSERT_EQ(UpdateMovieInStorage(movie, handler), noErr);
    EXPECT_EQ(CloseMovieStorage(handler), noErr);
    // Fetched again since the update just made may have moved the block; the earlier pointer could
    // be stale.
    held = reinterpret_cast<std::uint8_t const*>(*inner);
    ASSERT_GE(GetHandleSize(inner), 8);
    EXPECT_EQ(std::string(held + 4, held + 8), "moov");
    // The atom's own big-endian size equals the handle's size, so nothing of the longer movie
    // stored before is left after it.
    EXPECT_EQ(GetHandleSize(inner), static_cast<Size>(detail::loadBE(held, 4)));

    // Refusals: storage opened for reading only, references the handler
    // cannot follow, types without a handler.
    ASSERT_EQ(OpenMovieStorage(storage.handle(), HandleDataHandlerSubType, kDataHCanRead, &handler), noErr);
    // The mode given at opening is kept with the handler: opening succeeds for reading only, and
    // the refusal comes when the update tries to write.
    EXPECT_EQ(UpdateMovieInStorage(movie, handler), dataNotOpenForWrite);
    EXPECT_EQ(CloseMovieStorage(handler), noErr);
    EXPECT_EQ(UpdateMovieInStorage(nullptr, handler), invalidMovie);
    // Three bytes are fewer than a handle takes up, so there is no inner handle to follow.
    HandleOwner const damaged = handleWith({1, 2, 3});
    EXPECT_EQ(OpenMovieStorage(damaged.handle(), HandleDataHandlerSubType, kDataHCanWrite, &handler),
              couldNotResolveDataRef);
    EXPECT_EQ(handler, nullptr);
    EXPECT_EQ(OpenMovieStorage(storage.handle(), URLDataHandlerSubType, kDataHCanWrite, &handler), cantFindHandler);
    EXPECT_EQ(OpenMovieStorage(nullptr, HandleDataHandlerSubType, kDataHCanWrite, &handler), paramErr);
    DisposeMovie(movie);
}

// A reference remembers the inode as well as the path, so it means one particular file and not
// whatever is found under that name later.
TEST(Files, ReferencesNameTheFileTheyWereMadeFor)
{
    std::string const folder = scratchFolder("files");
    std::string const path = folder + "/clip.dv";
    std::ofstream(path) << "x";
    FSRef ref;
    Boolean isDirectory = true;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<UInt8 const*>(path.c_str()), &ref, &isDirectory), noErr);
    EXPECT_FALSE(isDirectory);
    UInt8 buffer[1025];
    ASSERT_EQ(FSRefMakePath(&ref, buffer, sizeof buffer), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), path);
    // The path does not fit into 4 bytes; the call refuses rather than hand back a shortened path
    // that could name something else.
    EXPECT_EQ(FSRefMakePath(&ref, buffer, 4), paramErr);
    FSSpec spec;
    FSRef parent;
    ASSERT_EQ(FSGetCatalogInfo(&ref, 0, nullptr, nullptr, &spec, &parent), noErr);
    EXPECT_EQ(spec.path, path);
    EXPECT_EQ(parent.path, folder);
    FSRef again;
    ASSERT_EQ(FSpMakeFSRef(&spec, &again), noErr);
    EXPECT_EQ(again.inode, ref.inode);

    // A file put in its place is another file.
    fs::remove(path);
    // Made between the removal and the re-creation so that it can take up the freed inode number.
    // It is deleted only after the new clip.dv exists, which makes it likelier that the new file
    // has a different number.
    std::ofstream(folder + "/other") << "y";
    std::ofstream(path) << "z";
    fs::remove(folder + "/other");
    struct stat info {};
    ::stat(path.c_str(), &info);
    // File systems are free to reuse an inode number. If this one did, the old reference cannot be
    // told from the new file, so the check is left out instead of failing.
    if (static_cast<std::uint64_t>(info.st_ino) != ref.inode) {
        EXPECT_EQ(FSRefMakePath(&ref, buffer, sizeof buffer), fnfErr);
    }
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<UInt8 const*>((folder + "/missing").c_str()), &ref, nullptr), fnfErr);
}

TEST(IdleManagers, AnswerTheTimeAskedFor)
{
    using namespace std::chrono;
    // Uses the steady clock in microseconds, the clock and unit the idle manager's answers are
    // compared in.
    auto const nowMicros = [] { return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count(); };
    IdleManager const im = QTIdleManagerOpen();
    ASSERT_NE(im, nullptr);
    TimeRecord next{};
    ASSERT_EQ(QTIdleManagerGetNextIdleTime(im, &next), noErr);
    // A scale of 0 marks that no time has been set yet; callers must test it before dividing by
    // it.
    EXPECT_EQ(next.scale, 0);
    // The clock is read on both sides of the call because the moment the manager reads it is
    // unknown. The delta is 100 units at 1000 a second, or 100000 microseconds, so the answer lies
    // between before + 100000 and after + 100000.
    std::int64_t const before = nowMicros();
    ASSERT_EQ(QTIdleManagerSetNextIdleTimeDelta(im, 100, 1000), noErr);
    std::int64_t const after = nowMicros();
    ASSERT_EQ(QTIdleManagerGetNextIdleTime(im, &next), noErr);
    EXPECT_EQ(next.scale, 1000000);
    EXPECT_GE(next.value, before + 100000);
    EXPECT_LE(next.value, after + 100000);
    ASSERT_EQ(QTIdleManagerSetNextIdleTimeNow(im), noErr);
    ASSERT_EQ(QTIdleManagerGetNextIdleTime(im, &next), noErr);
    // The clock is read after the time was set, so "now" can be equal to it or earlier, but not
    // later.
    EXPECT_LE(next.value, nowMicros());
    ASSERT_EQ(QTIdleManagerSetNextIdleTimeNever(im), noErr);
    ASSERT_EQ(QTIdleManagerGetNextIdleTime(im, &next), noErr);
    // "Never" is the largest 64-bit value, so a plain comparison with the current time keeps
    // giving "not yet" without a special case.
    EXPECT_EQ(next.value, std::numeric_limits<std::int64_t>::max());
    // A scale of 0 gives no length to a unit and could not be converted to microseconds, so it is
    // refused.
    EXPECT_EQ(QTIdleManagerSetNextIdleTimeDelta(im, 1, 0), paramErr);
    EXPECT_EQ(QTIdleManagerClose(im), noErr);
}
