// Child processes (arguments as they are, one pipe for both outputs read in
// chunks, terminating a program and what it started, exit statuses) and the
// workspace (the running-application list, opening a file with a program
// that is left to run on its own).
#include "Foundation/ChildProcess.h"
#include "Foundation/Workspace.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace Foundation;
using namespace std::chrono_literals;

namespace {

// Everything the child writes, until its output ends.
std::string readAll(ChildProcess& child, std::size_t* largestChunk = nullptr)
{
    std::string text;
    // Only nullopt ends the loop. A chunk that is merely empty still counts as true here, because
    // the condition tests the optional and not the text in it.
    while (std::optional<std::string> chunk = child.read()) {
        if (largestChunk != nullptr)
            *largestChunk = std::max(*largestChunk, chunk->size());
        text += *chunk;
    }
    return text;
}

// A file that does not exist yet reads as an empty string, since a stream that failed to open
// yields no characters. waitForLine relies on this to poll before the child has created the file.
std::string childFileText(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits up to five seconds for the file to hold a whole line.
std::string waitForLine(std::filesystem::path const& path)
{
    for (int i = 0; i < 500; ++i) {
        std::string const text = childFileText(path);
        // A last character other than a newline means the writer is still at work, so partial text
        // is not returned before the time is up.
        if (!text.empty() && text.back() == '\n')
            return text;
        std::this_thread::sleep_for(10ms);
    }
    // After 500 rounds of 10 ms whatever is there is returned, so the caller's comparison fails
    // and shows the partial text instead of the test hanging.
    return childFileText(path);
}

// Gone, or a zombie the system has not collected yet: either way it runs
// no more.
bool processEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The line reads "pid (name) state ...", and the name may itself contain parentheses.
    // Searching from the end finds the one that closes it: in "42 (a) b) Z 1" the last ")" is
    // followed by " Z ".
    std::size_t const close = text.rfind(')');
    // A process that is gone has no stat file, which reads as empty text. The npos test must come
    // before compare, which throws for a position past the end.
    return text.empty() || close == std::string::npos || text.compare(close, 4, ") Z ") == 0;
}

// A script file of the folder, executable or not.
std::filesystem::path script(TemporaryFolder const& folder, std::string const& name, std::string const& body,
                             bool executable = true)
{
    std::filesystem::path const file = folder.write(name, body);
    // The given permissions replace the whole mode, so the file ends up as 0700 or 0600 whatever
    // it was created with.
    std::filesystem::permissions(file, executable ? std::filesystem::perms::owner_all
                                                  : std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write);
    return file;
}

} // namespace

TEST(ChildProcess, ArgumentsGoAsTheyAreAndBothOutputsShareOnePipe)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
        int status;
    };
    // In the first case the "sh" after the script becomes $0 and is not printed. printf repeats
    // its format for each remaining argument, so the empty one shows as the second bar in "a b||".
    // A child killed by a signal reports 128 plus its number, here 128 + 9 = 137.
    Case const cases[] = {
        // No shell between: spaces, empty arguments, patterns and variables stay.
        {{"/bin/sh", "-c", "printf '%s|' \"$@\"", "sh", "a b", "", "*", "$HOME", "-n"}, "a b||*|$HOME|-n|", 0},
        {{"sh", "-c", "echo out; echo err >&2; echo out again"}, "out\nerr\nout again\n", 0},
        {{"sh", "-c", "exit 3"}, "", 3},
        {{"sh", "-c", "kill -KILL $$"}, "", 128 + SIGKILL},
        // Standard input is empty, so a reader of it ends at once.
        {{"cat"}, "", 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        std::string error;
        std::unique_ptr<ChildProcess> child = ChildProcess::launch(c.arguments, &error);
        ASSERT_NE(child, nullptr) << error;
        // The output is drained before the wait: a child that fills the pipe while nobody reads it
        // would block and never exit.
        EXPECT_EQ(readAll(*child), c.output);
        EXPECT_EQ(child->waitUntilExit(), c.status);
        // The status stays available after the wait has collected the child.
        EXPECT_EQ(child->terminationStatus(), c.status);
        EXPECT_FALSE(child->isRunning());
    }

    std::string error;
    // A program that cannot be started gives no object, and the message names its path.
    EXPECT_EQ(ChildProcess::launch({"/nonexistent/program"}, &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/program"), std::string::npos) << error;
    EXPECT_EQ(ChildProcess::launch({}, &error), nullptr);
    // This path exists but is a device without execute permission, so existence alone is not
    // enough for a launch.
    EXPECT_EQ(ChildProcess::launch({"/dev/null"}, &error), nullptr);
}

TEST(ChildProcess, OutputComesInBoundedChunksAndAWaitCanTimeOut)
{
    // 100000 bytes are more than a Linux pipe holds by default (65536), so the child can finish
    // only while the test is reading.
    std::unique_ptr<ChildProcess> child = ChildProcess::launch({"head", "-c", "100000", "/dev/zero"});
    ASSERT_NE(child, nullptr);
    std::size_t largest = 0;
    EXPECT_EQ(readAll(*child, &largest).size(), 100000u);
    EXPECT_LE(largest, ChildProcess::ChunkSize);
    EXPECT_EQ(child->waitUntilExit(), 0);
    // The end of the output is lasting: reading again after the child was collected gives nullopt
    // once more.
    EXPECT_EQ(child->read(), std::nullopt);

    // Nothing yet is an empty chunk, not the end: the child writes only
    // once the test has opened the pipe it waits on.
    TemporaryFolder folder;
    std::string const go = folder.path() + "/go";
    // Opening a FIFO for reading blocks until someone opens it for writing, which holds the child
    // at its first command for as long as the test wants.
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    child = ChildProcess::launch({"sh", "-c", "read line < \"$0\"; echo late", go});
    ASSERT_NE(child, nullptr);
    // The optional holds an empty string here. Were it nullopt, readAll would stop before "late"
    // arrived.
    EXPECT_EQ(child->read(10ms), std::string());
    EXPECT_TRUE(child->isRunning());
    EXPECT_EQ(child->terminationStatus(), std::nullopt);
    // The temporary stream opens, writes and closes within this statement. Its opening in turn
    // waits for the shell to open the reading end, and the newline completes the shell's read.
    std::ofstream(go) << "go\n";
    EXPECT_EQ(readAll(*child), "late\n");
    EXPECT_EQ(child->waitUntilExit(), 0);
}

TEST(ChildProcess, TerminatingEndsTheProgramAndWhatItStarted)
{
    TemporaryFolder folder;
    std::filesystem::path const started = std::filesystem::path(folder.path()) / "started";
    // A script whose command outlives the script's own end would keep the
    // pipe open and the reader waiting.
    std::unique_ptr<ChildProcess> child = ChildProcess::launch(
        {"sh", "-c", "sleep 30 & echo $! > \"$0\"; echo running; wait", started.string()});
    // The shell puts sleep in the background, writes that process's id ($!) to the file passed as
    // $0, and then waits, so both processes are alive and hold the pipe when the test goes on.
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->read(), "running\n");
    // "running" is printed after the id was written, so the file is normally complete by now. stoi
    // stops at the newline, and would throw if the file had stayed empty.
    pid_t const grandchild = std::stoi(waitForLine(started));

    // From another thread, as a cancel does while the reader waits; the
    // output ends soon after, not when the script's command would have.
    std::thread canceller([&] { child->terminate(); });
    // Five seconds are far less than the 30 of the sleep, so an end of output within them can only
    // come from the termination.
    auto const deadline = std::chrono::steady_clock::now() + 5s;
    // It starts as an empty string and not as nullopt, or the loop below would not run and the
    // check after it would pass without a read. Reads that time out give empty chunks and keep the
    // loop going.
    std::optional<std::string> chunk = std::string();
    while (chunk && std::chrono::steady_clock::now() < deadline)
        chunk = child->read(100ms);
    EXPECT_EQ(chunk, std::nullopt);
    // The thread uses child, so it has to be finished before child is replaced further down.
    // Destroying a thread that was not joined would also end the test program.
    canceller.join();
    // The shell itself died of the signal: 128 + 15 = 143.
    EXPECT_EQ(child->waitUntilExit(), 128 + SIGTERM);
    // The sleep is the shell's child and not the test's, so the test cannot wait for it directly
    // and polls for at most 200 x 10 ms, two seconds.
    for (int i = 0; i < 200 && !processEnded(grandchild); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(processEnded(grandchild));
    child->terminate(); // after the end: nothing to signal

    // A child still running when its object goes is ended and collected.
    child = ChildProcess::launch({"sleep", "30"});
    ASSERT_NE(child, nullptr);
    // The identifier has to be taken before the reset, which destroys the object that knows it.
    pid_t const sleeper = child->processIdentifier();
    child.reset();
    // Signal 0 delivers nothing and only checks that the process exists. A zombie would still be
    // found, so ESRCH shows that the child was collected as well as ended.
    EXPECT_NE(::kill(sleeper, 0), 0);
    EXPECT_EQ(errno, ESRCH);
}

TEST(ChildProcess, NoOtherDescriptorIsPassedOn)
{
    // A descriptor opened this way survives an exec by default, so the child lacks it only if
    // launch keeps it back.
    int const open = ::open("/dev/null", O_RDONLY); // without close-on-exec
    ASSERT_GE(open, 0);
    // $$ is expanded by the child's shell to its own process id, so the path looks into the
    // child's descriptor table and not the test's.
    std::string const path = "/proc/$$/fd/" + std::to_string(open);
    // The descriptor must still be open during the launch, or there would be nothing to pass on
    // and the check would prove nothing. It is closed only afterwards.
    std::unique_ptr<ChildProcess> child =
        ChildProcess::launch({"sh", "-c", "if [ -e " + path + " ]; then echo passed; else echo kept; fi"});
    ::close(open);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(readAll(*child), "kept\n");
    EXPECT_EQ(child->waitUntilExit(), 0);
}

TEST(Workspace, RunningApplicationsAreOnlyWhatATestSets)
{
    EXPECT_TRUE(Workspace::runningApplications().empty());
    // The second entry has no bundle identifier, and the list must come back without one being
    // filled in.
    std::vector<Dictionary> const list{
        {{Workspace::kApplicationPathKey, Value("/opt/editor/bin/editor")},
         {Workspace::kApplicationBundleIdentifierKey, Value("com.example.editor")}},
        {{Workspace::kApplicationPathKey, Value("/usr/bin/viewer")}}};
    Workspace::setRunningApplications(list);
    EXPECT_EQ(Workspace::runningApplications(), list);
    // The list outlives this test because it belongs to no object. nullopt takes the set list away
    // again, so that later tests do not find it.
    Workspace::setRunningApplications(std::nullopt);
    EXPECT_TRUE(Workspace::runningApplications().empty());
}

TEST(Workspace, OpeningAFileStartsTheApplicationWithItAndLeavesItRunning)
{
    TemporaryFolder folder;
    std::filesystem::path const record = std::filesystem::path(folder.path()) / "record";
    std::filesystem::path const go = std::filesystem::path(folder.path()) / "go";
    // Records its arguments, then waits (at most ten seconds) for the test to
    // say go: had openFile waited for it, it would not see go.
    std::filesystem::path const application = script(
        folder, "editor", "#!/bin/sh\n"
                  "printf '%s|' \"$#\" \"$@\" > \"" + record.string() + ".part\"\n"
                  "mv \"" + record.string() + ".part\" \"" + record.string() + "\"\n"
                  "i=0; while [ ! -e \"" + go.string() + "\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
                  "if [ -e \"" + go.string() + "\" ]; then echo saw-go; else echo timed-out; fi >> \"" +
                      record.string() + "\"\n");
    // The leading "-n", the spaces and both kinds of quotes would be split or changed if the name
    // passed through a shell or were taken for an option. It must arrive as one argument, which
    // the record shows as "1|".
    std::string const file = "-n my clip's \"copy\".xml";
    EXPECT_EQ(Workspace::openFile(file, application.string()), Workspace::kNoError);
    // go is created only after openFile has returned, so "saw-go" proves that the script was still
    // running at that moment.
    std::ofstream(go) << "go";
    EXPECT_EQ(waitForLine(record), "1|" + file + "|saw-go\n");
    // Launching it gives no argument at all.
    std::filesystem::remove(record);
    // go still exists from the first run, so the script passes its loop at once. The old record
    // had to be removed, or waitForLine would have returned its finished line.
    EXPECT_EQ(Workspace::launchApplication(application.string()), Workspace::kNoError);
    EXPECT_EQ(waitForLine(record), "0|saw-go\n");

    struct Case {
        char const* label;
        std::string application;
        int status;
    };
    // A path that is empty, missing, a folder or without execute permission counts as not found,
    // while a file that may be executed but fails to start gives the unknown error. The garbage
    // literal is split after "\x7f" because the E that follows is a hexadecimal digit and would be
    // read as part of the escape.
    Case const cases[] = {
        {"none", "", Workspace::kApplicationNotFoundError},
        {"missing", folder.path() + "/missing", Workspace::kApplicationNotFoundError},
        {"folder", folder.path(), Workspace::kApplicationNotFoundError},
        {"not executable", script(folder, "plain", "#!/bin/sh\n", false).string(),
         Workspace::kApplicationNotFoundError},
        // Executable, but no program the system can start.
        {"no program", script(folder, "garbage", std::string("\x7f" "ELF\x01\x01", 6)).string(),
         Workspace::kUnknownError},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Workspace::openFile("clip.xml", c.application), c.status);
    }
}

TEST(Workspace, DesktopEntryExecLinesSplitWithoutAShell)
{
    using Arguments = std::optional<std::vector<std::string>>;
    // Spaces, quotes, a command substitution and a semicolon: any shell on the way would act on
    // them, whereas here they must stay part of one argument.
    std::string const file = "/media/my clip's \"take\" $(rm -rf ~);.mov";
    struct Case {
        char const* label;
        char const* exec;
        Arguments arguments;
    };
    // The file is put in after the line has been split, so its spaces make no new arguments. An
    // argument made only of dropped codes disappears, but "-t%k" leaves "-t". That is also why "
    // %i " has no program and gives nothing. In the URL the space becomes %20 and the double quote
    // %22.
    Case const cases[] = {
        {"a file code", "app %f", std::vector<std::string>{"app", file}},
        {"a quoted program and a URL", "\"my app\" --open %U",
         std::vector<std::string>{"my app", "--open",
                                  "file:///media/my%20clip's%20%22take%22%20$(rm%20-rf%20~);.mov"}},
        {"escapes in quotes", R"(app "say \"hi\" \$HOME \`x\` a\\b" %F)",
         std::vector<std::string>{"app", R"(say "hi" $HOME `x` a\b)", file}},
        {"a quote inside an argument", R"(app --name="two words" %f)",
         std::vector<std::string>{"app", "--name=two words", file}},
        {"an empty quoted argument stays", "app \"\" %f", std::vector<std::string>{"app", "", file}},
        {"percent", "app --rate=100%% %f", std::vector<std::string>{"app", "--rate=100%", file}},
        {"no field code: the file appended", "app  --viewer\t-x", std::vector<std::string>{"app", "--viewer", "-x", file}},
        {"dropped codes", "app %i %c %k -t%k %f", std::vector<std::string>{"app", "-t", file}},
        {"a code inside an argument", "app --file=%f", std::vector<std::string>{"app", "--file=" + file}},
        {"an unterminated quote", "app \"%f", std::nullopt},
        {"an unknown code", "app %x %f", std::nullopt},
        {"a cut code", "app %", std::nullopt},
        {"no program", "   %i ", std::nullopt},
        {"an empty program", "\"\" %f", std::nullopt},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Workspace::desktopEntryArguments(c.exec, file), c.arguments);
    }

    struct Entry {
        char const* label;
        std::string text;
        std::optional<std::string> exec;
    };
    // In the second entry the file holds view\s"a\\\\b" \"%f. Reading the string turns \s into a
    // space and four backslashes into two, and leaves \" alone for the later splitting into
    // arguments. The NUL entry gives its length, 16 for the group line plus 9 for the key line,
    // because the string would otherwise end at the NUL.
    Entry const entries[] = {
        {"the group's key", "[Desktop Entry]\nName=Viewer\nExec = viewer %f\r\n[Desktop Action x]\nExec=other\n",
         "viewer %f"},
        {"string escapes first", "[Desktop Entry]\nExec=view\\s\"a\\\\\\\\b\" \\\"%f\n", "view \"a\\\\b\" \\\"%f"},
        {"comments and other groups", "#Exec=no\n[Other]\nExec=no\n[Desktop Entry]\n# Exec=no\nExec=yes\n", "yes"},
        {"no Exec", "[Desktop Entry]\nName=Viewer\n", std::nullopt},
        {"an Exec outside the group", "Exec=viewer\n[Desktop Entry]\nName=x\n", std::nullopt},
        {"a repeated key", "[Desktop Entry]\nExec=a\nExec=b\n", std::nullopt},
        {"a repeated group", "[Desktop Entry]\nExec=a\n[Desktop Entry]\nName=b\n", std::nullopt},
        {"a NUL", std::string("[Desktop Entry]\nExec=a\0b\n", 25), std::nullopt},
    };
    for (Entry const& e : entries) {
        SCOPED_TRACE(e.label);
        EXPECT_EQ(Workspace::desktopEntryExecLine(e.text), e.exec);
    }

    // The name an application chooser shows for an entry, in a locale.
    struct Named {
        char const* label;
        std::string text;
        char const* locale;
        std::optional<std::string> name;
    };
    std::string const localized = "[Desktop Entry]\nName=Viewer\nName[de]=Betrachter\nName[de_AT]=Schauer\n"
                                  "Name[sr@latin]=Pregled\nName[fr]=\n";
    // The encoding after the dot plays no part in the lookup. de_DE has no form of its own and
    // falls to "de", and sr_RS@latin drops the country but keeps the modifier, giving "sr@latin".
    // Names only come from the entry's own group, and an empty or repeated plain name gives none.
    Named const names[] = {
        {"the country's form first", localized, "de_AT.UTF-8", "Schauer"},
        {"then the language's", localized, "de_DE.UTF-8", "Betrachter"},
        {"a modifier's form", localized, "sr_RS@latin", "Pregled"},
        {"an empty translation falls back", localized, "fr_FR", "Viewer"},
        {"the C locale reads the plain name", localized, "C", "Viewer"},
        {"no locale", localized, "", "Viewer"},
        {"another group's name is not the entry's", "[Desktop Action x]\nName=no\n", "", std::nullopt},
        {"an empty name", "[Desktop Entry]\nName=\n", "", std::nullopt},
        {"a repeated name", "[Desktop Entry]\nName=a\nName=b\n", "", std::nullopt},
    };
    for (Named const& n : names) {
        SCOPED_TRACE(n.label);
        EXPECT_EQ(Workspace::desktopEntryName(n.text, n.locale), n.name);
    }
}
