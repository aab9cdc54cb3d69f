// The import client over the test importer: a reference movie of a DV file
// that ffmpeg made, imported at once or over idles at the times the
// importer asks for, written and read back by ffmpeg.
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/Probes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

// The arguments go in as one command string, so a caller has to quote paths that need it.
CommandOutput qtimport(std::string const& arguments)
{
    return runCommand(std::string(QTIMPORT_PROGRAM) + " " + arguments, true);
}

// Keeps only size and hash, in order, so two files compare equal when they hold the same frames,
// whatever else their packet listings say.
std::vector<std::string> sizesAndHashes(std::vector<PacketHash> const& packets)
{
    std::vector<std::string> lines;
    for (PacketHash const& packet : packets)
        lines.push_back(std::to_string(packet.size) + " " + packet.hash);
    return lines;
}

// One idle as the program printed it, with its time in microseconds.
struct Idle {
    long long at;
    long flags;
    long loadState;
};

// Takes in only idles with status 0. A failed one is dropped and shows up as a wrong count in the
// test.
std::vector<Idle> idlesOf(CommandOutput const& output)
{
    std::vector<Idle> idles;
    for (std::string const& text : output.lines) {
        int number = 0, status = -1;
        Idle idle{};
        // All five values must convert, so other output lines fall through. %lx writes an unsigned
        // long, hence the cast of the signed field.
        if (std::sscanf(text.c_str(), "idle %d at %lld us: status %d, flags 0x%lx, load state %ld", &number, &idle.at,
                        &status, reinterpret_cast<unsigned long*>(&idle.flags), &idle.loadState) == 5 &&
            status == 0)
            idles.push_back(idle);
    }
    return idles;
}

} // namespace

TEST(ImportClient, ImportsOverIdlesAtTheTimesAskedFor)
{
    std::string const folder = scratchFolder("qtimport-idle");
    // The clip and the movie lie in sibling folders, so a path between them has to go up before it
    // goes down.
    fs::create_directories(folder + "/media");
    std::string const input = folder + "/media/clip.dv";
    fs::copy_file(fixturePath("qt_dv_625.dv"), input);
    std::string const output = folder + "/movies/clip.mov";
    fs::create_directories(folder + "/movies");
    CommandOutput const run = qtimport("--idle --components " TEST_COMPONENTS_DIR " '" + input + "' '" + output + "'");
    ASSERT_EQ(run.status, 0) << run.text;

    // The import call returns before the work is done: the load state is 1000 here, 20000 after
    // the first idle and 100000 after the last.
    EXPECT_NE(run.text.find("import: status 0, flags 0x28, load state 1000"), std::string::npos) << run.text;
    std::vector<Idle> const idles = idlesOf(run);
    // Ten frames in three batches; the importer asks for each idle 100 ms
    // after the last (the first 100 ms after it got the idle manager).
    ASSERT_EQ(idles.size(), 3u) << run.text;
    // 100 ms in microseconds. Only lower bounds are checked, since a busy machine may run an idle
    // late but must not run it early.
    EXPECT_GE(idles[0].at, 100000);
    for (std::size_t i = 1; i < idles.size(); ++i)
        EXPECT_GE(idles[i].at - idles[i - 1].at, 100000) << run.text;
    // Flag 0x20 is set while idles are still due; the last one reports 0x40 in its place.
    EXPECT_EQ(idles[0].flags, 0x20);
    EXPECT_EQ(idles[0].loadState, 20000);
    EXPECT_EQ(idles[2].flags, 0x40);
    EXPECT_EQ(idles[2].loadState, 100000);
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "movie changed"), 3) << run.text;
    // 1000 units at 2500 a second are 0.4 seconds, ten frames of 100 units each.
    EXPECT_NE(run.text.find("complete: load state 100000, duration 1000 of 2500"), std::string::npos) << run.text;

    // A reference movie: ffmpeg follows its alias from the sibling folder to
    // the DV file's own frames.
    EXPECT_FALSE(fs::exists(output + ".part"));
    // Far less than a single DV frame, so no picture can have been copied into the movie.
    EXPECT_LT(fs::file_size(output), 2000u);
    // ffmpeg opens the external file only with -enable_drefs.
    EXPECT_EQ(sizesAndHashes(framemd5Packets(output, "-enable_drefs 1", "0:v")),
              sizesAndHashes(framemd5Packets(fixturePath("qt_dv_625.dv"))));
}

TEST(ImportClient, ImportsAtOnceWithoutIdles)
{
    std::string const folder = scratchFolder("qtimport-once");
    std::string const input = folder + "/clip.dv";
    fs::copy_file(fixturePath("qt_dv_625.dv"), input);
    CommandOutput const run = qtimport("--components " TEST_COMPONENTS_DIR " " + input + " " + folder + "/clip.mov");
    ASSERT_EQ(run.status, 0) << run.text;
    // The same import without --idle has 0x40 and load state 100000 straight from the first call,
    // where the idle run had 0x20 and 1000.
    EXPECT_NE(run.text.find("import: status 0, flags 0x48, load state 100000"), std::string::npos) << run.text;
    EXPECT_TRUE(idlesOf(run).empty());
    EXPECT_EQ(sizesAndHashes(framemd5Packets(folder + "/clip.mov", "-enable_drefs 1", "0:v")),
              sizesAndHashes(framemd5Packets(fixturePath("qt_dv_625.dv"))));
}

TEST(ImportClient, FilesNoImporterTakesFail)
{
    std::string const folder = scratchFolder("qtimport-refused");
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the program runs.
    std::ofstream(folder + "/notes.txt") << "text";
    std::ofstream(folder + "/fake.dv") << "not DV at all";
    struct Case {
        std::string arguments;
        int status;
    };
    // The first two inputs are no DV, one by its name and one only by its content. The third is a
    // good clip, but the components folder holds no importer. In the last, --components takes the
    // clip as its value, which leaves one path where two are needed, and the status is 1.
    for (Case const& c : {Case{"--components " TEST_COMPONENTS_DIR " " + folder + "/notes.txt " + folder + "/a.mov", 2},
                          Case{"--components " TEST_COMPONENTS_DIR " " + folder + "/fake.dv " + folder + "/b.mov", 2},
                          Case{"--components " + folder + " " + fixturePath("qt_dv_625.dv") + " " + folder + "/c.mov", 2},
                          Case{"--components " + fixturePath("qt_dv_625.dv") + " " + folder + "/d.mov", 1}}) {
        CommandOutput const run = qtimport(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.text;
    }
    // A refused import must not leave a movie behind, not even an empty one.
    EXPECT_FALSE(fs::exists(folder + "/a.mov") || fs::exists(folder + "/b.mov") || fs::exists(folder + "/c.mov"));
}
