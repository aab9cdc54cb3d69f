// skiffa-core under the faults a user meets: edits made by one command and
// read by the next, work that fails, imports whose process was killed.
#include "ConverterApplication/TestSupport/MediaFolders.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string quotedPath(std::string const& path)
{
    return "'" + path + "'";
}

std::string catalogueOf(TemporaryFolder const& home)
{
    return home.path() + "/.local/share/Vorn Skiffa/Databases/Database.sqlite3";
}

// The files the catalogue has more than one row for, as "folder|path" (the
// source's folder, or the folder a clip edited by its path alone was noted
// under, and the path below it).
std::string filesWithSeveralRows(TemporaryFolder const& home)
{
    return runCommand("sqlite3 " + quotedPath(catalogueOf(home)) +
                      " \"select coalesce(DISCINFO.FILESYSTEMPATH, DISCID.DISCID) || '|' || MEDIAINFO.PATH as FILE "
                      "from MEDIAINFO join DISCID on DISCID.ID = MEDIAINFO.DISCID left join DISCINFO on "
                      "DISCINFO.DISCID = MEDIAINFO.DISCID group by FILE having count() > 1\"")
        .text;
}

} // namespace

// A title set by its file's path stands through every command over the
// folder once it is a source, and each file keeps one row.
TEST(SkiffaCoreFaults, TheUsersTitleAndOneRowPerFileOutliveEveryCommandOverTheSource)
{
    TemporaryFolder const home, media, out;
    std::string const folder = media.path() + "/clips";
    makePlainFolder(folder);
    std::string const tool = std::string(SKIFFA_CORE) + " --home " + quotedPath(home.path());
    std::string const clip = folder + "/A clip.mxf";
    auto const title = [&] {
        CommandOutput const read = runCommand(tool + " clip " + quotedPath(clip), true);
        return read.lines.size() > 2 ? read.lines[2] : read.text;
    };
    // Before the folder is a source, and again once it is one.
    ASSERT_EQ(runCommand(tool + " clip " + quotedPath(clip) + " --title 'Interview 07'", true).status, 0);
    struct Step {
        char const* what;
        std::string arguments;
    } const steps[] = {
        {"add", "add " + quotedPath(folder)},
        {"clip", "clip " + quotedPath(clip) + " --title 'Interview 08'"},
        {"sync", "sync " + quotedPath(folder)},
        {"select", "select " + quotedPath(folder) + " 'A clip'"},
        {"list", "list"},
        {"meta", "meta " + quotedPath(clip)},
        {"import", "import " + quotedPath(folder) + " 'A clip' --format 1 --to " + quotedPath(out.path())},
        {"rename-clip", "rename-clip " + quotedPath(folder) + " /B.MXF Other"},
        {"duplicate", "duplicate " + quotedPath(folder) + " " + quotedPath(out.path() + "/copy")},
        {"sync again", "sync " + quotedPath(folder)},
    };
    std::string expected = "title: Interview 07";
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        CommandOutput const run = runCommand(tool + " " + step.arguments, true);
        EXPECT_EQ(run.status, 0) << run.text;
        EXPECT_EQ(run.text.find("more than one result"), std::string::npos) << run.text;
        if (std::string_view(step.what) == "clip")
            expected = "title: Interview 08";
        EXPECT_EQ(title(), expected);
        EXPECT_EQ(filesWithSeveralRows(home), "");
    }
}

// Work that fails is told once with its reason and the command fails; it
// never waits for an answer.
TEST(SkiffaCoreFaults, WorkThatFailsIsToldOnceAndTheCommandEndsWithAFailure)
{
    TemporaryFolder const home, media;
    CardFolderSpec spec;
    spec.cards = {"A"};
    spec.clips = {{"A", "A0001", 10}, {"A", "A0002", 10}};
    spec.takes.clear();
    makeCardFolder(spec, media.path());
    std::string const card = media.path() + "/A";
    std::string const tool = std::string(SKIFFA_CORE) + " --home " + quotedPath(home.path());
    ASSERT_EQ(runCommand(tool + " add " + quotedPath(card), true).status, 0);
    std::ofstream(card + "/Klob/MEDIAPRO.XML", std::ios::trunc) << "<MediaProfile><broken";
    for (char const* command : {"sync", "add"}) {
        SCOPED_TRACE(command);
        CommandOutput const run =
            runCommand("timeout 120 " + tool + " " + command + " " + quotedPath(card) + " 2>&1 >/dev/null", true);
        EXPECT_EQ(run.status, 1) << run.text;
        int told = 0;
        for (std::string const& line : run.lines)
            if (line.starts_with("skiffa-core: A: ") && line.find("Premature end of data") != std::string::npos)
                ++told;
        EXPECT_EQ(told, 1) << run.text;
    }
}

// A placeholder whose writer is gone goes at the next command and takes no
// name; one a living process holds stays.
TEST(SkiffaCoreFaults, PlaceholdersOfImportsWhoseProcessIsGoneGoAtTheNextCommand)
{
    TemporaryFolder const home, media, out;
    std::string const folder = media.path() + "/clips";
    makePlainFolder(folder);
    std::string const tool = std::string(SKIFFA_CORE) + " --home " + quotedPath(home.path());
    std::string const journals = home.path() + "/.local/share/Vorn Skiffa/Imports in progress";
    std::filesystem::create_directories(journals);
    // The movies of the folder "clips" go into a folder of that name.
    std::filesystem::create_directories(out.path() + "/clips");
    std::string const abandoned = out.path() + "/clips/InProgress-1-A clip.mov";
    std::string const living = out.path() + "/InProgress-2-B.mov";
    std::string const notOurs = out.path() + "/A clip notes.txt";
    for (std::string const& file : {abandoned, living, notOurs})
        std::ofstream(file) << "part of a movie";
    // The killed process's journal, which nobody holds; a living one's,
    // held by this process; and a killed one's naming a file that is no
    // placeholder.
    std::ofstream(journals + "/1-1.journal") << abandoned << "\n" << notOurs << "\n";
    std::ofstream(journals + "/2-2.journal") << living << "\n";
    int const held = ::open((journals + "/2-2.journal").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_EQ(runCommand(tool + " list", true).status, 0);
    EXPECT_FALSE(std::filesystem::exists(abandoned));
    EXPECT_TRUE(std::filesystem::exists(living));
    EXPECT_TRUE(std::filesystem::exists(notOurs));
    EXPECT_FALSE(std::filesystem::exists(journals + "/1-1.journal"));
    // The clip's movie takes its own name, not a numbered one.
    CommandOutput const imported = runCommand(
        tool + " import " + quotedPath(folder) + " 'A clip' --format 1 --to " + quotedPath(out.path()), true);
    ASSERT_EQ(imported.status, 0) << imported.text;
    EXPECT_EQ(imported.lines.back(), out.path() + "/clips/A clip.mov");
    ::close(held);
    ASSERT_EQ(runCommand(tool + " list", true).status, 0);
    EXPECT_FALSE(std::filesystem::exists(living));
}

// A terminating signal to an import cancels it: no movie, no placeholder.
TEST(SkiffaCoreFaults, ATerminatedImportLeavesNothing)
{
    TemporaryFolder const home, media, out;
    std::string const folder = media.path() + "/clips";
    makePlainFolder(folder);
    std::string const tool = std::string(SKIFFA_CORE) + " --home " + quotedPath(home.path());
    // Terminated once its first progress line is out.
    CommandOutput const run = runCommand(
        "{ " + tool + " import " + quotedPath(folder) + " 'A clip' --format 1 --to " + quotedPath(out.path()) +
            " & echo $! > " + quotedPath(media.path() + "/pid") + "; wait; } 2>&1 | while read -r line; do "
            "case \"$line\" in progress*) kill -TERM $(cat " + quotedPath(media.path() + "/pid") +
            ") 2>/dev/null;; esac; echo \"$line\"; done",
        true);
    bool cancelled = false, finished = false;
    for (std::string const& line : run.lines) {
        cancelled = cancelled || line == "skiffa-core: import cancelled";
        finished = finished || line == out.path() + "/clips/A clip.mov";
    }
    EXPECT_TRUE(cancelled || finished) << run.text;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(out.path()))
        if (entry.is_regular_file())
            EXPECT_TRUE(finished && entry.path() == out.path() + "/clips/A clip.mov") << entry.path();
}

// A file renamed outside the program (or a rename cut short between the
// file and its row) is the same clip, moved: its row and title follow it.
TEST(SkiffaCoreFaults, AFileRenamedOutsideKeepsItsRowAndTitle)
{
    TemporaryFolder const home, media;
    std::string const folder = media.path() + "/clips";
    makePlainFolder(folder);
    std::string const tool = std::string(SKIFFA_CORE) + " --home " + quotedPath(home.path());
    ASSERT_EQ(runCommand(tool + " add " + quotedPath(folder), true).status, 0);
    ASSERT_EQ(runCommand(tool + " clip " + quotedPath(folder + "/A clip.mxf") + " --title 'Interview 07'", true).status,
              0);
    std::string const rows = "sqlite3 " + quotedPath(catalogueOf(home)) + " 'select PATH from MEDIAINFO order by PATH'";
    std::string const before = runCommand(rows).text;
    ASSERT_EQ(::rename((folder + "/A clip.mxf").c_str(), (folder + "/Interview.mxf").c_str()), 0);
    CommandOutput const synced = runCommand(tool + " sync " + quotedPath(folder), true);
    ASSERT_EQ(synced.status, 0) << synced.text;
    CommandOutput const read = runCommand(tool + " clip " + quotedPath(folder + "/Interview.mxf"), true);
    ASSERT_GT(read.lines.size(), 2u) << read.text;
    EXPECT_EQ(read.lines[2], "title: Interview 07");
    std::string const after = runCommand(rows).text;
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), std::count(before.begin(), before.end(), '\n')) << after;
    EXPECT_NE(after.find("/Interview.mxf\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("/A clip.mxf\n"), std::string::npos) << after;
    EXPECT_EQ(filesWithSeveralRows(home), "");
}

// A name with a newline or a tab stays on its clip's line, escaped.
TEST(SkiffaCoreFaults, ControlCharactersInNamesAreEscapedInTheOneLineOutput)
{
    TemporaryFolder const home, media;
    std::string const folder = media.path() + "/clips";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(fixturePath("house_dv25_625.mxf"), folder + "/Pier\ntake\t2\\.mxf");
    std::string const tool = std::string(SKIFFA_CORE) + " --home " + quotedPath(home.path());
    CommandOutput const added = runCommand(tool + " add " + quotedPath(folder), true);
    ASSERT_EQ(added.status, 0) << added.text;
    ASSERT_EQ(added.lines.size(), 1u) << added.text;
    EXPECT_TRUE(added.lines[0].starts_with("clips\t/Pier\\ntake\\t2\\\\.mxf\tPier\\ntake\\t2\\\\.mxf\t")) << added.text;
}

namespace {

// Starts the command (an argument vector) in a process group of its own,
// its output dropped.
pid_t startAlone(std::vector<std::string> const& arguments)
{
    pid_t const child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        int const null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (std::string const& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

} // namespace

// Killed outright at random moments while it adds, edits, renames and
// imports: the catalogue stays whole, an edit reported done stays, no movie
// under a final name is cut, and the next command leaves no placeholder.
// SKIFFA_KILL_SEED replays a run.
TEST(SkiffaCoreKills, KilledAtRandomMomentsNothingReportedDoneIsLostAndNothingCutIsLeft)
{
    std::uint64_t seed = std::random_device()();
    if (char const* given = std::getenv("SKIFFA_KILL_SEED"))
        seed = std::strtoull(given, nullptr, 10);
    std::printf("kill test seed: %llu (SKIFFA_KILL_SEED replays it)\n", (unsigned long long)seed);
    RecordProperty("seed", std::to_string(seed));
    std::mt19937_64 random(seed);

    TemporaryFolder const home, media, out;
    std::string const folder = media.path() + "/clips";
    makePlainFolder(folder);
    std::string const clip = folder + "/A clip.mxf";
    std::vector<std::string> const tool{SKIFFA_CORE, "--home", home.path()};
    auto const with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = tool;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    std::string const shell = std::string(SKIFFA_CORE) + " --home " + quotedPath(home.path());
    ASSERT_EQ(runCommand(shell + " add " + quotedPath(folder), true).status, 0);

    auto const titleShown = [&] {
        CommandOutput const read = runCommand(shell + " clip " + quotedPath(clip), true);
        return read.lines.size() > 2 && read.lines[2].starts_with("title: ")
                   ? read.lines[2].substr(std::string("title: ").size())
                   : "(unread) " + read.text;
    };
    // The titles a killed edit may have left: the last one reported done
    // and every one tried after it.
    std::vector<std::string> possibleTitles{titleShown()};
    bool renamed = false;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
        std::vector<std::string> command;
        std::string title;
        switch (round % 4) {
        case 0:
            command = with({"add", folder});
            break;
        case 1:
            title = "Take " + std::to_string(round);
            command = with({"clip", clip, "--title", title});
            possibleTitles.push_back(title);
            break;
        case 2:
            command = with({"rename-clip", folder, renamed ? "/Bee.MXF" : "/B.MXF", renamed ? "B" : "Bee"});
            break;
        default:
            command = with({"import", folder, "A clip", "--format", "1", "--to", out.path()});
        }
        pid_t const child = startAlone(command);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 700)(random)));
        ::kill(-child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        bool const done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done && !title.empty())
            possibleTitles = {title};
        if (done && round % 4 == 2)
            renamed = !renamed;
        if (round % 4 == 2 && !done)
            renamed = std::filesystem::exists(folder + "/Bee.MXF");

        CommandOutput const integrity =
            runCommand("sqlite3 " + quotedPath(catalogueOf(home)) + " 'pragma integrity_check'", true);
        EXPECT_EQ(integrity.text, "ok\n");
        // The next command: what a killed import left goes, and the folder
        // is found as it is now.
        CommandOutput const next = runCommand(shell + " sync " + quotedPath(folder), true);
        EXPECT_EQ(next.status, 0) << next.text;
        std::string const shown = titleShown();
        EXPECT_NE(std::find(possibleTitles.begin(), possibleTitles.end(), shown), possibleTitles.end())
            << shown << " (done: " << possibleTitles.front() << ")";
        EXPECT_EQ(filesWithSeveralRows(home), "");
        for (auto const& entry : std::filesystem::recursive_directory_iterator(out.path())) {
            if (!entry.is_regular_file())
                continue;
            std::string const name = entry.path().filename().string();
            EXPECT_FALSE(name.starts_with("InProgress-")) << entry.path();
            if (entry.path().extension() == ".mov")
                EXPECT_EQ(runCommand("ffprobe -v error -count_packets -select_streams v:0 -show_entries "
                                     "stream=nb_read_packets -of csv=p=0 " + quotedPath(entry.path().string()))
                              .text,
                          "25\n")
                    << entry.path();
        }
    }
}

// The check compares the catalogue with its version's schema, not only the
// file's integrity.
TEST(SkiffaCoreFaults, TheCatalogueCheckRefusesASchemaThatIsNotTheVersions)
{
    TemporaryFolder const folder;
    struct Case {
        char const* change;
        char const* said;
    } const cases[] = {
        {"DROP TABLE MEDIAINFO", "skiffa-core: The catalogue has no table MEDIAINFO"},
        {"CREATE TRIGGER MINE AFTER INSERT ON MEDIAINFO BEGIN SELECT 1; END",
         "skiffa-core: The catalogue holds a trigger of its own (MINE)"},
    };
    int round = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.change);
        std::string const catalogue = folder.path() + "/c" + std::to_string(++round) + ".sqlite3";
        std::string const tool = std::string(SKIFFA_CORE) + " catalogue ";
        ASSERT_EQ(runCommand(tool + "create " + quotedPath(catalogue), true).status, 0);
        ASSERT_EQ(runCommand("sqlite3 " + quotedPath(catalogue) + " '" + c.change + "'", true).status, 0);
        CommandOutput const checked = runCommand(tool + "check " + quotedPath(catalogue), true);
        EXPECT_EQ(checked.status, 1);
        EXPECT_EQ(checked.text, std::string(c.said) + "\n");
    }
}
