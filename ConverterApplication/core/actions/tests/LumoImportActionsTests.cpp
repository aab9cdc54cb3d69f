// What follows a finished import and the browser's numbering: titles and
// creators numbered across the selected clips, preview tools run through
// their interpreters from an argument list, and finished movies moved into
// place by rival processes at once without one replacing another.
#include "ConverterApplication/core/actions/LumoAutoIncrementor.h"
#include "ConverterApplication/core/actions/LumoActionsCategory.h"
#include "ConverterApplication/core/support/LumoCommandLauncher.h"
#include "ConverterApplication/core/actions/LumoImportActionsCategory.h"

#include "ConverterApplication/TestSupport/FakeAppDelegate.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/core/media/clips/LumoClipDisplayMetadata.h"
#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/PropertyList.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Reads up to the end of the stream without asking for a size, which matters for files under
// /proc, and keeps null bytes, which separate the arguments in the recorders' files. A file that
// cannot be opened gives an empty text.
std::string importActionsText(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// One clip gets the number after the one in the value; several clips start with the value's own
// number and count up from there. A value without digits gets 1 for one clip, and counts from 0
// for several.
TEST(AutoIncrement, NumbersTheValueAcrossTheClips)
{
    struct Case {
        std::optional<std::string> value;
        std::size_t count;
        std::vector<std::string> values;
    };
    // In Clip007 two leading zeros plus one give a width of 3, so 8 is written 008. Clip0099 has
    // the same width and its 100 fills it. Clip0 has one zero, so a width of 2 and the result 01.
    // The value 18446744073709551615 is the largest of an unsigned 64-bit integer, and its
    // successor must still be right. A superscript two is no decimal digit, so the number starts
    // anew after it.
    Case const cases[] = {
        {"Clip9", 1, {"Clip10"}},
        {"Clip9", 3, {"Clip9", "Clip10", "Clip11"}},
        {"Clip007", 2, {"Clip007", "Clip008"}},
        {"Clip007", 1, {"Clip008"}},
        // Padded to the leading zeros plus one, as the rule has it.
        {"Clip0099", 1, {"Clip100"}},
        {"Clip0", 1, {"Clip01"}},
        {"", 2, {"0", "1"}},
        {std::nullopt, 1, {"1"}},
        {"Take", 1, {"Take1"}},
        {"Take", 2, {"Take0", "Take1"}},
        // The digits are counted as digits: no integer to overflow.
        {"Clip99999999999999999999", 1, {"Clip100000000000000000000"}},
        {"Clip18446744073709551615", 2, {"Clip18446744073709551615", "Clip18446744073709551616"}},
        // Digits of another script: their values, written in ASCII after
        // the prefix.
        {"Take \u0661\u0669", 1, {"Take 20"}},
        {"Take 2\u00B2", 1, {"Take 2\u00B21"}},
        {"Clip9", 0, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value.value_or("(none)") + " x" + std::to_string(c.count));
        EXPECT_EQ(LumoAutoIncrementor::numberedValues(c.value, c.count), c.values);
    }
}

// The numbers follow the order of the selection, not the order of the clips on the medium. Three
// clips begin with the same title and creator, so each change can be traced to the action that
// made it.
TEST(AutoIncrement, TheActionsSetTheSelectedClipsAndTellTheirObservers)
{
    FakeAppDelegate delegate;
    std::vector<std::shared_ptr<LumoMediaObject>> clips;
    for (char const* name : {"/media/C0001.MXF", "/media/C0002.MXF", "/media/C0003.MXF"}) {
        auto const clip = std::make_shared<FakeClip>(name);
        clip->setDisplayPropertiesFromDictionary(
            {{"MXFClipDisplayTitle", Foundation::Value("Interview 07")},
             {"MXFClipDisplayCreator", Foundation::Value("Crew")}},
            std::nullopt, false);
        clips.push_back(clip);
    }
    // Reads one property from all three clips in the order they were made, whatever was selected.
    // A missing value or one that is no text gives (none), so it cannot be mistaken for a title.
    auto const values = [&](char const* key) {
        std::vector<std::string> found;
        for (auto const& clip : clips) {
            std::optional<Foundation::Value> const value = clip->displayProperties().valueForKeyPath(key);
            found.push_back(value && value->is<std::string>() ? value->as<std::string>() : "(none)");
        }
        return found;
    };
    // Each object's observers see one change before and one after.
    std::vector<std::string> told;
    // The tokens stand in the order of the clips, so the loop at the end can pair each with its
    // clip by index. The observers write to a local list, so they have to be removed before the
    // test returns.
    std::vector<std::uint64_t> tokens;
    for (auto const& clip : clips)
        tokens.push_back(clip->displayProperties().addObserver(
            "MXFClipDisplayTitle",
            [&told, name = clip->path().value_or("")](Foundation::Observable::Change const& change) {
                // Character 11 of a path such as /media/C0003.MXF is the last digit of the clip's
                // number, here 3. The prior flag tells the call before the change from the one
                // after it.
                told.push_back(name.substr(11, 1) + (change.prior ? " will" : " did"));
            },
            true));

    LumoActionsCategory actions(delegate);
    // No selection: nothing.
    actions.autoIncrementMetadataTitle();
    EXPECT_EQ(values("MXFClipDisplayTitle"), (std::vector<std::string>(3, "Interview 07")));
    EXPECT_TRUE(told.empty());

    // The third clip is selected first and so takes the start value 07, and the first clip takes
    // 08. The second clip is not selected and keeps its title.
    delegate.selectedFiles = {clips[2], clips[0]};
    actions.autoIncrementMetadataTitle();
    EXPECT_EQ(values("MXFClipDisplayTitle"),
              (std::vector<std::string>{"Interview 08", "Interview 07", "Interview 07"}));
    // Each clip's change is finished before the next begins. The third clip is told as well,
    // although its new title equals the old one.
    EXPECT_EQ(told, (std::vector<std::string>{"3 will", "3 did", "1 will", "1 did"}));

    // Text still being typed in a control bound to the title counts; one
    // bound elsewhere does not.
    delegate.editedControl = LumoAppDelegateServices::EditedControl{"displayProperties.MXFClipDisplayTitle", "Take 41"};
    actions.autoIncrementMetadataTitle();
    EXPECT_EQ(values("MXFClipDisplayTitle"), (std::vector<std::string>{"Take 42", "Interview 07", "Take 41"}));
    // The control being edited is bound to the title, so its text Take 41 must not serve as the
    // creator. The stored Crew is numbered instead, and as it has no digits it starts from 0 in
    // the first selected clip.
    actions.autoIncrementMetadataCreator();
    EXPECT_EQ(values("MXFClipDisplayCreator"), (std::vector<std::string>{"Crew1", "Crew", "Crew0"}));

    // The file name is not numbered.
    std::vector<std::string> const before = values("MXFClipDisplayTitle");
    actions.autoIncrementMetadataFilename();
    EXPECT_EQ(values("MXFClipDisplayTitle"), before);
    for (std::size_t i = 0; i < clips.size(); ++i)
        clips[i]->displayProperties().removeObserver(tokens[i]);
}

namespace {

// A folder of recording tools: each run writes its argument vector (its
// own path first) to a file of its own in "records/".
class LauncherFolder {
public:
    // The records folder has to exist before a tool runs, since the scripts write into it and do
    // not create it.
    LauncherFolder()
    {
        fs::create_directories(records());
        recorder = tool("recorder");
    }
    // Makes an executable script under the given name and returns its absolute path. The name
    // matters to the tests, because the launcher chooses an interpreter by the extension.
    std::string tool(std::string const& name) const
    {
        std::string const path = folder.path() + "/" + name;
        // The process id in the file's name keeps runs at the same time apart. Each argument is
        // ended by a null byte, which no argument can contain, so blanks, quotes and line ends
        // survive. The final rename makes a record visible only when it is complete.
        std::ofstream(path) << "#!/bin/sh\n"
                               "out=\"" << records() << "/$$.rec\"\n"
                               "{ printf '%s\\0' \"$0\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > "
                               "\"$out.part\"\n"
                               "mv \"$out.part\" \"$out\"\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    std::string records() const { return folder.path() + "/records"; }
    // The arguments of the next run that finished (waiting up to ten
    // seconds for one), or nothing.
    std::optional<std::vector<std::string>> nextRecord() const
    {
        // A thousand rounds of 10 milliseconds make up the ten seconds. When several records are
        // there at once, the one returned is whichever the folder lists first, not the oldest.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            for (fs::directory_entry const& entry : fs::directory_iterator(records())) {
                // Passes over the .part files of runs that are still writing.
                if (entry.path().extension() != ".rec")
                    continue;
                std::string const text = importActionsText(entry.path());
                // Removing the record once it is read makes each run count once: the next call can
                // only return another run, and a folder that is not empty at the end means a run
                // nobody expected.
                fs::remove(entry.path());
                std::vector<std::string> arguments;
                // Each argument ends with a null byte instead of being separated by one, so an
                // empty argument is kept and there is no extra one at the end. The bytes a, null,
                // b, null give exactly a and b.
                for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
                    arguments.push_back(text.substr(start, end - start));
                return arguments;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }
    // Makes a bundle with a resource folder of its own. Given interpreters are written there as
    // the property list the launcher reads; without them the folder stays empty, which stands for
    // an application that lacks the resource.
    std::shared_ptr<Foundation::Bundle const> bundle(std::optional<Foundation::Dictionary> interpreters) const
    {
        std::string const resources = folder.path() + "/resources" + std::to_string(bundles_++);
        fs::create_directories(resources);
        if (interpreters) {
            EXPECT_TRUE(Foundation::PropertyList::toFile(
                Foundation::Value(Foundation::Dictionary{{"Interpreters", Foundation::Value(*interpreters)}}),
                resources + "/CommandInterpreters.plist", Foundation::PropertyList::Format::XML));
        }
        return std::make_shared<Foundation::Bundle>(Foundation::Dictionary{}, resources);
    }

    TemporaryFolder folder;
    std::string recorder;

private:
    // Numbers the resource folders from 0, so two bundles of one test do not share a property
    // list. It is mutable because the tests hold the folder as const.
    mutable int bundles_ = 0;
};

// Children of this process that have ended and were never waited for.
int importActionsZombies()
{
    int zombies = 0;
    // Walks the processes listed under /proc. If it cannot be opened the result is -1, so a caller
    // that expects 0 fails instead of passing without having looked.
    DIR* const proc = ::opendir("/proc");
    if (proc == nullptr)
        return -1;
    while (dirent const* entry = ::readdir(proc)) {
        std::string const name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string const stat = importActionsText("/proc/" + name + "/stat");
        // The command name stands in parentheses and may hold blanks and parentheses itself, so
        // the search is for the last closing one. In 123 (a b) Z 45 the state Z lies two
        // characters after it, followed by the parent 45. A process that vanished meanwhile gives
        // an empty text and is passed over.
        std::size_t const end = stat.rfind(')');
        if (end == std::string::npos || end + 4 >= stat.size())
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + end + 2, "%c %d", &state, &parent) == 2 && parent == ::getpid() &&
            state == 'Z')
            ++zombies;
    }
    ::closedir(proc);
    return zombies;
}

} // namespace

TEST(CommandLauncher, ToolsRunThroughTheirInterpretersFromAnArgumentList)
{
    LauncherFolder const tools;
    std::string const folderInterpreter = tools.folder.path() + "/records";
    // Only absolute paths given as text count as interpreters, so the entries for sh and rb drop
    // out. The one for dir is absolute and stays in the list, although it names a folder and can
    // never be started; the last part of the test relies on that.
    LumoCommandLauncher launcher(tools.bundle(Foundation::Dictionary{
        {"py", Foundation::Value(tools.recorder)},
        {"sh", Foundation::Value("bin/sh")},
        {"dir", Foundation::Value(folderInterpreter)},
        {"rb", Foundation::Value(std::int64_t(3))},
    }));
    EXPECT_EQ(launcher.extensions(), (std::vector<std::string>{"dir", "py"})) << "relative and odd entries ignored";

    // The name holds blanks, both kinds of quotes, a semicolon and two forms of command
    // substitution. It must arrive as one unchanged argument, which works only if no shell ever
    // reads it.
    std::string const hostile = tools.folder.path() + "/my clip's \"take\" ; $(touch pwned) `x`.mov";
    std::string const plain = tools.folder.path() + "/Clip.mov";
    std::string const asApplication = tools.tool("viewer.sh");
    std::string const entry = tools.folder.path() + "/viewer.desktop";
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=\"" << tools.recorder
                         << "\" --open %f\n";
    struct Case {
        char const* label;
        std::string tool;
        std::string file;
        std::vector<std::string> arguments;
    };
    // The first argument in each row is the program that really ran. With an interpreter that is
    // the recorder, followed by the tool's path and the file, so the scripts under /opt/tools need
    // not exist. The desktop entry puts the file in place of %f. The script viewer.sh runs by
    // itself, because its interpreter was dropped.
    Case const cases[] = {
        {"a script through its interpreter, its extension in lower case", "/opt/tools/run.PY", plain,
         {tools.recorder, "/opt/tools/run.PY", plain}},
        {"a file name that a shell would split", "/opt/tools/run.py", hostile,
         {tools.recorder, "/opt/tools/run.py", hostile}},
        {"a desktop entry runs its Exec line", entry, hostile, {tools.recorder, "--open", hostile}},
        {"a plain executable gets the file", tools.recorder, plain, {tools.recorder, plain}},
        {"an extension whose interpreter was ignored", asApplication, plain, {asApplication, plain}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(launcher.openFileWithTool(c.file, c.tool));
        // A launch may return before the tool has finished, so the record is awaited. Taking it
        // here also keeps it from being read as the result of the next case.
        EXPECT_EQ(tools.nextRecord(), c.arguments);
    }
    EXPECT_FALSE(fs::exists(tools.folder.path() + "/pwned"));

    // Without the resource every tool is an application.
    LumoCommandLauncher bare(tools.bundle(std::nullopt));
    // The launcher has no interpreter table here, so run.py is started itself, and its own path
    // comes first in the record where the interpreter's stood before.
    EXPECT_EQ(bare.plist(), std::nullopt);
    std::string const script = tools.tool("run.py");
    EXPECT_TRUE(bare.openFileWithTool(plain, script));
    EXPECT_EQ(tools.nextRecord(), (std::vector<std::string>{script, plain}));

    // No: nothing to open, paths that are not absolute, a failed open.
    std::string const noExec = tools.folder.path() + "/broken.desktop";
    std::ofstream(noExec) << "[Desktop Entry]\nName=Broken\n";
    struct Refusal {
        char const* label;
        std::string file;
        std::string tool;
    };
    // The folder resources0 is the one made for the first bundle above. These cases answer false
    // and raise nothing, unlike an interpreter from the table that cannot be started.
    Refusal const refusals[] = {
        {"no file", "", tools.recorder},
        {"no tool", plain, ""},
        {"a relative tool", plain, "recorder"},
        {"a relative file", "Clip.mov", tools.recorder},
        {"a missing application", plain, tools.folder.path() + "/missing"},
        {"a folder", plain, tools.folder.path() + "/resources0"},
        {"an entry without Exec", plain, noExec},
    };
    for (Refusal const& r : refusals) {
        SCOPED_TRACE(r.label);
        EXPECT_FALSE(launcher.openFileWithTool(r.file, r.tool));
    }
    // An interpreter that cannot start raises.
    try {
        // The extension dir leads to the interpreter that is a folder. The reason must name that
        // interpreter and not the tool, followed by the system's own error text.
        launcher.openFileWithTool(plain, "/opt/tools/x.dir");
        ADD_FAILURE() << "no exception";
    } catch (Foundation::Exception const& failure) {
        EXPECT_EQ(failure.reason(), "Failed to launch '" + folderInterpreter + "': Is a directory");
    }

    // Ten launches later no child was left unreaped.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(launcher.openFileWithTool(plain, "/opt/tools/run.py"));
    // Collecting all ten records first makes sure that each tool has run before the children are
    // counted.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(tools.nextRecord().has_value());
    int status = 0;
    // With WNOHANG the call gives 0 when children exist but none has ended, and -1 when there are
    // none. Only an ended child that nobody waited for gives a positive number, so both other
    // results pass.
    EXPECT_LE(::waitpid(-1, &status, WNOHANG), 0);
    // A second look, through /proc, for ended children of this process.
    EXPECT_EQ(importActionsZombies(), 0);
}

// Separate processes are used because they share no lock or memory: only the file system can
// decide which of them gets a name. Each must end with a movie of its own under a free name.
TEST(ImportCompletion, RivalProcessesFinishingTheSameNameKeepEveryMovie)
{
    TemporaryFolder const folder;
    constexpr int rivals = 16;
    std::string const wanted = folder.path() + "/Clip.mov";
    std::vector<std::string> sources;
    for (int i = 0; i < rivals; ++i) {
        std::string const placeholder = folder.path() + "/InProgress-" + std::to_string(i) + "-Clip.mov";
        // Each movie differs in its letter and its length, from 4096 repeated letters up to 65536,
        // so a replaced, cut or mixed file cannot pass for another one.
        std::ofstream(placeholder) << "movie " << i << std::string(4096 * (i + 1), char('a' + i));
        sources.push_back(importActionsText(placeholder));
    }
    // Every rival waits at the pipe until all are there, then moves its own
    // placeholder to the same name.
    int start[2];
    // The pipe serves as a starting gate. Nothing is ever written to it; the children wait for its
    // end, which comes once no process holds the write end any more.
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < rivals; ++i) {
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        // The child closes its own copy of the write end, or its read would wait for itself. It
        // leaves through _exit, so it neither goes on with the test nor flushes output buffers
        // copied from the parent.
        if (child == 0) {
            ::close(start[1]);
            char go = 0;
            // A read of 0 bytes is the end of the pipe, reached after the parent has started every
            // child and closed its end. The exit status tells what went wrong: 3 for the pipe, 4
            // for an exception from the move.
            int status = ::read(start[0], &go, 1) == 0 ? 0 : 3;
            try {
                LumoImportActionsCategory::moveIntoPlace(
                    folder.path() + "/InProgress-" + std::to_string(i) + "-Clip.mov", wanted, false);
            } catch (...) {
                status = 4;
            }
            ::_exit(status);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]); // all go at once
    for (pid_t child : children) {
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Sets drop duplicates, so two files with the same content would leave fewer than the 16
    // contents expected, and a leftover placeholder would add a name that is not expected.
    std::set<std::string> names, contents;
    for (fs::directory_entry const& entry : fs::directory_iterator(folder.path())) {
        names.insert(entry.path().filename().string());
        contents.insert(importActionsText(entry.path()));
    }
    std::set<std::string> expected{"Clip.mov"};
    // The first to arrive takes Clip.mov and the other fifteen take Clip_1.mov to Clip_15.mov
    // without a gap. Which movie gets which name is left open, as it depends on the race.
    for (int n = 1; n < rivals; ++n)
        expected.insert("Clip_" + std::to_string(n) + ".mov");
    EXPECT_EQ(names, expected) << "every placeholder gone, no name used twice";
    EXPECT_EQ(contents, std::set<std::string>(sources.begin(), sources.end())) << "each movie its own";
}

namespace {

// From now on this process's calls of the given numbers fail with the given
// errors, as a file system without those operations answers them.
bool importActionsRefuseCalls(std::vector<std::pair<long, int>> const& calls)
{
    // The filter starts by loading the number of the system call, and the comparisons that follow
    // all work on that value.
    std::vector<sock_filter> program{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (auto const& [number, error] : calls) {
        // When the number matches, the program goes on to the next instruction, which returns the
        // error. Otherwise it skips that one and reaches the next comparison. The two instructions
        // therefore have to stay together and in this order.
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(number), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (std::uint32_t(error) & SECCOMP_RET_DATA)));
    }
    // Must come last: a call that matched none of the numbers is let through, so the rest of the
    // process works as usual.
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    // Points into the vector's memory, so nothing may be added to the program after this line.
    sock_fprog const filter{static_cast<unsigned short>(program.size()), program.data()};
    // Without new privileges given up first, the kernel refuses the filter to an ordinary user.
    // Once installed it cannot be taken off again, which is why the caller does this in a child
    // process.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

} // namespace

TEST(ImportCompletion, FileSystemsThatCannotRefuseToReplaceStillKeepTheOtherMovie)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the refused calls are named by their x86-64 numbers";
#else
    struct Case {
        char const* label;
        std::vector<std::pair<long, int>> refused;
    };
    // EINVAL is how renameat2 answers when a file system does not know the flag, and EPERM how
    // link answers where there are no hard links. Both link and linkat are refused, since a C
    // library may use either. The second case leaves only a way that needs neither.
    Case const cases[] = {
        {"no move that refuses to replace: a second link", {{SYS_renameat2, EINVAL}}},
        {"nor second links", {{SYS_renameat2, EINVAL}, {SYS_link, EPERM}, {SYS_linkat, EPERM}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryFolder const folder;
        std::string const wanted = folder.path() + "/Clip.mov", placeholder = folder.path() + "/InProgress-1-Clip.mov";
        // The wanted name is taken before the move starts, so the placeholder has to end up as
        // Clip_1.mov.
        std::ofstream(wanted) << "earlier";
        std::ofstream(placeholder) << "mine";
        // The move runs in a child, whose calls are refused.
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The exit status tells the outcomes apart: 0 for the expected name, 1 for another
            // one, 2 when the filter could not be installed and 3 for an exception.
            int status = 2;
            if (importActionsRefuseCalls(c.refused)) {
                try {
                    status = LumoImportActionsCategory::moveIntoPlace(placeholder, wanted, false) ==
                                     folder.path() + "/Clip_1.mov"
                                 ? 0
                                 : 1;
                } catch (...) {
                    status = 3;
                }
            }
            ::_exit(status);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // The status alone would not show a lost movie, so the parent, whose calls are not
        // refused, reads both files and checks that the placeholder is gone.
        EXPECT_EQ(importActionsText(wanted), "earlier");
        EXPECT_EQ(importActionsText(folder.path() + "/Clip_1.mov"), "mine");
        EXPECT_FALSE(fs::exists(placeholder));
    }
#endif
}

TEST(ImportCompletion, TheMovieOpensWithThePreviewApplicationTheSettingsName)
{
    LauncherFolder const tools;
    // Applications found by name in XDG folders of the test's own.
    std::string const applications = tools.folder.path() + "/share/applications";
    fs::create_directories(applications);
    // The application is found through its file name in the search folders, as the entry gives no
    // name. Its %u asks for a URL, where an entry with %f would get the path.
    std::ofstream(applications + "/viewer.desktop") << "[Desktop Entry]\nExec=" << tools.recorder << " --view %u\n";
    char const* const saved[] = {std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS")};
    // The pointers from getenv may no longer hold the old text once setenv has run, so the values
    // are copied first. The pointers serve later only to tell a variable that was unset from one
    // that was empty.
    std::string const savedValues[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : ""};
    ::setenv("XDG_DATA_HOME", (tools.folder.path() + "/share").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (tools.folder.path() + "/none").c_str(), 1);

    auto const entry = [&](char const* name) {
        return Foundation::Value(
            Foundation::Dictionary{{"name", Foundation::Value(name)}, {"path", Foundation::Value(tools.recorder)}});
    };
    // The first element is no dictionary, so each case that uses this list also shows that such an
    // element is passed over and the search goes on.
    Foundation::Array const finder{Foundation::Value("not an entry"), entry("Finder")};
    std::string const viewerEntry = applications + "/viewer.desktop";
    // In the expected arguments F stands for the movie's path and U for its file URL. The real
    // values are put in inside the loop, since they depend on the case.
    struct Case {
        char const* label;
        char const* preview;
        Foundation::Array entries;
        std::vector<char const*> arguments; // the recorder's, after its path; none: not run
        bool revealed;
    };
    // The setting is the pattern and the entry's name the text it must match in full: Fin?er and
    // F* match Finder, Find does not. In F?nder the question mark has to cover one character that
    // takes two bytes in UTF-8. Finder without a matching user entry means the file manager, which
    // reveals the movie and runs no tool.
    Case const cases[] = {
        {"a user entry beats the file manager", "Finder", finder, {"F"}, false},
        {"one character", "Fin?er", finder, {"F"}, false},
        {"any run", "F*", finder, {"F"}, false},
        {"a character is a code point", "F?nder", {entry("F\u00EFnder")}, {"F"}, false},
        {"case counts, and no application has that name", "finder", finder, {}, false},
        {"the whole name must match", "Find", finder, {}, false},
        {"the file manager", "Finder", {entry("Viewer")}, {}, true},
        {"no editing application here", "Final Cut Pro", {}, {}, false},
        {"an application found by name", "Viewer", {}, {"--view", "U"}, false},
        {"the desktop's player, stored as its entry's path", viewerEntry.c_str(), {}, {"--view", "U"}, false},
        {"a path that is no file", "/nonexistent/player.desktop", {}, {}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        FakeAppDelegate delegate;
        // Each case its own movie, so that a stray run shows as another's.
        std::string const movie = tools.folder.path() + "/Clip " + std::to_string(&c - cases) + ".mov";
        // The settings are filled in by hand for each case, so the result does not depend on what
        // is stored for the user.
        LumoImportActionsCategory::CompletionSettings settings;
        settings.openOutputFile = true;
        settings.previewApplication = c.preview;
        settings.userPreviewApplications = c.entries;
        LumoImportActionsCategory actions(&delegate, settings);
        // A launcher without interpreters runs the recorder directly, so its record starts with
        // its own path.
        actions.setCommandLauncher(std::make_shared<LumoCommandLauncher>(tools.bundle(std::nullopt)));
        actions.openOutputFile(movie, settings);
        // Checked in every case, so a tool that was run must not have revealed the movie as well.
        EXPECT_EQ(delegate.revealed, c.revealed ? std::vector<std::string>{movie} : std::vector<std::string>{});
        if (c.arguments.empty())
            continue;
        std::vector<std::string> expected{tools.recorder};
        for (char const* argument : c.arguments)
            expected.push_back(std::string(argument) == "F"   ? movie
                               : std::string(argument) == "U" ? "file://" + tools.folder.path() + "/Clip%20" +
                                                                    std::to_string(&c - cases) + ".mov"
                                                              : argument);
        EXPECT_EQ(tools.nextRecord(), expected);
    }
    // Cases that should run nothing are not waited for in the loop, so a tool started by mistake
    // gets a moment here to leave its record. Records that were expected have been removed by
    // then.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(fs::is_empty(tools.records())) << "a case that should have run nothing ran the recorder";
    // Later tests in the same process see these variables, so both are put back. One that was not
    // set before is removed instead of being set to an empty text.
    for (int i = 0; i < 2; ++i) {
        if (saved[i] != nullptr)
            ::setenv(i == 0 ? "XDG_DATA_HOME" : "XDG_DATA_DIRS", savedValues[i].c_str(), 1);
        else
            ::unsetenv(i == 0 ? "XDG_DATA_HOME" : "XDG_DATA_DIRS");
    }
}
