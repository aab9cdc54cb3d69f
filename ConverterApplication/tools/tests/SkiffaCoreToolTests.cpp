// skiffa-core as a user runs it: its answers and exit statuses.
#include "ConverterApplication/TestSupport/MediaFolders.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/TemporaryFolder.h"
#include "Foundation/PathStrings.h"
#include "Foundation/PropertyList.h"
#include "Foundation/XMLDocument.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// Runs the built tool through the shell and compares its exit status and printed text with what is
// expected. What one run leaves for the next lies on disk, in a catalogue file named on the
// command line or in a temporary folder given as --home, so the steps within a test depend on
// their order. The statuses follow one scheme: 0 for work done, 1 for work refused or failed, 2
// for a command line the tool cannot read. Results are also checked from outside the tool with
// sqlite3, diff, ffprobe and ffmpeg, which the machine running the tests must have.
std::string const catalogueUsage =
    "usage: skiffa-core catalogue create|check|upgrade FILE | add-clip FILE --source S --umid U [--title T] | search "
    "FILE WORD... | delete FILE --media-id N\n";

// One command line and the start of its answer. Only the first line is compared, so the rest of a
// usage text can change without touching the table.
struct ToolCase {
    char const* arguments;
    int status;
    char const* firstLine;
};

TEST(SkiffaCoreTool, AnswersEachCommandAndRefusesWhatItDoesNotKnow)
{
    // The same usage text comes with status 0 when asked for by --help and with status 2 when the
    // command is left out. The three workers rows cover a count below the range, a missing count
    // and a number followed by other characters; each gets the usage of that command, not the
    // general one.
    ToolCase const cases[] = {
        {"version", 0, "skiffa-core " SKIFFA_VERSION},
        {"--version", 0, "skiffa-core " SKIFFA_VERSION},
        {"--help", 0, "usage: skiffa-core [--home DIR] COMMAND [ARGUMENTS]"},
        {"", 2, "usage: skiffa-core [--home DIR] COMMAND [ARGUMENTS]"},
        {"version extra", 2, "usage: skiffa-core version "},
        {"frobnicate", 2, "skiffa-core: unknown command \"frobnicate\""},
        {"workers --sources 0", 2, "usage: skiffa-core workers [--sources N] [--items N] [--fail N]"},
        {"workers --items", 2, "usage: skiffa-core workers [--sources N] [--items N] [--fail N]"},
        {"workers --items 2x", 2, "usage: skiffa-core workers [--sources N] [--items N] [--fail N]"},
    };
    for (ToolCase const& c : cases) {
        SCOPED_TRACE(c.arguments);
        // The arguments are pasted in unquoted, so the shell splits them at spaces. The empty case
        // therefore leaves a trailing space and passes no argument, rather than an empty one.
        CommandOutput const run = runCommand(std::string(SKIFFA_CORE) + " " + c.arguments, true);
        EXPECT_EQ(run.status, c.status);
        // Ends the test before front() is called on an empty list, which would be undefined.
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.front(), c.firstLine);
    }
}

} // namespace

namespace {

// Wraps a path in single quotes so that the shell takes spaces and other special characters
// literally. A single quote inside the path is not escaped, so a path given here must not contain
// one.
std::string quoted(std::string const& path)
{
    return "'" + path + "'";
}

} // namespace

// Follows a new catalogue through create and check, then an old one through a declined and an
// accepted upgrade, and ends with the command lines that are refused.
TEST(SkiffaCoreTool, MakesChecksAndUpgradesCatalogues)
{
    TemporaryFolder folder;
    std::string const catalogue = folder.path() + "/cat.sqlite3";
    std::string const tool = SKIFFA_CORE;
    CommandOutput const created = runCommand(tool + " catalogue create " + quoted(catalogue), true);
    EXPECT_EQ(created.status, 0) << created.text;
    // A second create at the same path meets an existing file and is refused with 1. The command
    // line itself is well formed, which is why the status is not 2.
    EXPECT_EQ(runCommand(tool + " catalogue create " + quoted(catalogue), true).status, 1);
    CommandOutput const checked = runCommand(tool + " catalogue check " + quoted(catalogue), true);
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.text, "version 7.0, journal wal, integrity ok\n");
    // Reads the schema with the sqlite3 program, so the table is confirmed by something other than
    // the tool that made it.
    EXPECT_NE(runCommand("sqlite3 " + quoted(catalogue) + " .schema").text.find("CREATE TABLE MEDIAINFO"),
              std::string::npos);

    // An old catalogue: the question on the terminal, then the steps run.
    std::string const old = folder.path() + "/old.sqlite3";
    // Builds the version 6.1 catalogue by feeding the schema script to sqlite3. The fixture macro
    // is joined to the neighbouring string literals when the code is compiled, with the single
    // quotes around the path written by hand.
    runCommand("sqlite3 " + quoted(old) + " < '" CATALOGUE_FIXTURES "/Schema_6.1.sql'");
    // Declining must leave the file as it was: the next run is expected to ask again about going
    // "from version 6.1", which it could not do if this one had changed the version.
    CommandOutput const refused = runCommand("echo n | " + tool + " catalogue upgrade " + quoted(old), true);
    EXPECT_EQ(refused.status, 1);
    CommandOutput const upgraded = runCommand("echo y | " + tool + " catalogue upgrade " + quoted(old), true);
    EXPECT_EQ(upgraded.status, 0);
    // The answer arrives through a pipe and is not echoed, so the line break after the prompt is
    // part of the tool's own output. The step that ran is then named on its own line.
    EXPECT_EQ(upgraded.text, "Upgrade the catalogue at " + old + " from version 6.1 to 7.0? [y/N] \nran Revise_6.1_7.0\n");
    EXPECT_EQ(runCommand(tool + " catalogue check " + quoted(old), true).text, "version 7.0, journal wal, integrity ok\n");

    // Holds strings of its own, unlike ToolCase, because the arguments and messages contain the
    // temporary folder's path and are put together at run time. Here the whole output is compared,
    // not just its first line.
    struct Refusal {
        std::string arguments;
        int status;
        std::string text;
    } const refusals[] = {
        {"catalogue check " + quoted(folder.path() + "/none"), 1, "skiffa-core: no catalogue at " + folder.path() + "/none\n"},
        {"catalogue check", 2, catalogueUsage},
        {"catalogue drop " + quoted(catalogue), 2, catalogueUsage},
    };
    for (Refusal const& r : refusals) {
        CommandOutput const run = runCommand(tool + " " + r.arguments, true);
        EXPECT_EQ(run.status, r.status);
        EXPECT_EQ(run.text, r.text);
    }
}

// A clip of two sources found by its words, then deleted from each: the
// metadata stays while the other source still holds the UMID.
TEST(SkiffaCoreTool, AddsSearchesAndDeletesClips)
{
    TemporaryFolder folder;
    std::string const tool = SKIFFA_CORE;
    // Already quoted at this point, so the commands below paste it in as it stands. Quoting it
    // again would close the quotes early.
    std::string const catalogue = quoted(folder.path() + "/cat.sqlite3");
    ASSERT_EQ(runCommand(tool + " catalogue create " + catalogue, true).status, 0);
    // Both sources get the same UMID, which gives two MEDIAINFO rows sharing one METADATA row. The
    // deletions below rely on this sharing.
    for (char const* source : {"A", "B"})
        EXPECT_EQ(runCommand(tool + " catalogue add-clip " + catalogue + " --source " + source +
                                 " --umid U --title 'Harbour at dawn'",
                             true)
                      .status,
                  0);
    // Leaving out --umid is a usage error, and it must add nothing: the search that follows still
    // finds exactly two rows.
    EXPECT_EQ(runCommand(tool + " catalogue add-clip " + catalogue + " --source A", true).status, 2);
    // The media ids 1 and 2 follow the order of adding, and the deletions below use them. The
    // lower-case words match the title although "at" stands between them, and the UMID added as
    // "U" is printed as "u".
    EXPECT_EQ(runCommand(tool + " catalogue search " + catalogue + " harbour dawn", true).text,
              "1\tA\tu\tHarbour at dawn\n2\tB\tu\tHarbour at dawn\n");
    // "harbour" alone would match both clips; "dusk" is in neither title, so the empty answer
    // shows that one matching word is not enough.
    EXPECT_EQ(runCommand(tool + " catalogue search " + catalogue + " harbour dusk", true).text, "");
    // Counts the rows directly in the database, so that the figures printed by delete are checked
    // against the stored state.
    std::string const counts = "sqlite3 " + catalogue + " 'select count(*) from METADATA'";
    struct Step {
        char const* id;
        char const* left;
        char const* metadata;
    };
    // The first deletion takes source A's row and leaves 1 MEDIAINFO and 1 METADATA, since B still
    // refers to the UMID. The second takes the last reference, and both counts fall to 0. The
    // steps must run in this order on the one catalogue.
    for (Step const step : {Step{"1", "MEDIAINFO 1\nMETADATA 1\n", "1\n"}, Step{"2", "MEDIAINFO 0\nMETADATA 0\n", "0\n"}}) {
        CommandOutput const deleted = runCommand(tool + " catalogue delete " + catalogue + " --media-id " + step.id, true);
        EXPECT_EQ(deleted.status, 0);
        EXPECT_TRUE(deleted.text.starts_with(step.left)) << deleted.text;
        EXPECT_EQ(runCommand(counts).text, step.metadata);
    }
}

// Two sources with three items each, the second of each failing: every item
// is told, in its source's order and one at a time; the failure suspends its
// worker until "clearSuspended"; identifiers of a fresh process start at 1.
TEST(SkiffaCoreTool, WorkersRunEachSourcesItemsInTurnAndGoOnAfterAFailure)
{
    CommandOutput const run = runCommand(std::string(SKIFFA_CORE) + " workers --sources 2 --items 3 --fail 2");
    ASSERT_EQ(run.status, 0) << run.text;
    // Two forms of line in one pattern. Groups 1 to 5 belong to a notification (name, source,
    // item, worker, thread) and groups 6 and 7 to clearSuspended (source, worker), so whether
    // group 6 matched tells the forms apart.
    std::regex const form(R"((kLumo\w+) source=(\d+) item=(\d+) worker=(\d+) thread=(\d+)|)"
                          R"(clearSuspended source=(\d+) worker=(\d+))");
    // Per source: Started, Failed (X), Finished, clearSuspended (C).
    std::map<std::string, std::string> perSource;
    std::map<std::string, std::string> workerOf;
    std::map<std::string, int> items, added;
    for (std::string const& line : run.lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, form)) << line;
        // A clearSuspended line has no item or thread, so it is noted in its source's sequence and
        // skips the item, worker and thread checks below.
        if (m[6].matched) {
            perSource[m[6]] += "C";
            continue;
        }
        std::string const name = m[1], source = m[2];
        // A name outside these four becomes "?", which enters the source's sequence and makes the
        // comparison at the end fail instead of passing unnoticed.
        std::string const kind = name == "kLumoConversionWorkerWorkItemsAdded"      ? "A"
                                 : name == "kLumoConversionWorkerWorkItemStarted"   ? "S"
                                 : name == "kLumoConversionWorkerWorkItemFailed"    ? "X"
                                 : name == "kLumoConversionWorkerWorkItemsFinished" ? "F"
                                                                                     : "?";
        // Added is posted while the worker may already be busy: counted apart.
        if (kind == "A")
            ++added[source];
        else
            perSource[source] += kind;
        // Counts the lines told about an item over the whole run, the Added one included, for
        // comparison with expectedItems.
        ++items[m[3]];
        // The first line of a source fixes its worker, and the later notifications must name the
        // same one.
        if (workerOf.count(source) == 0)
            workerOf[source] = m[4];
        EXPECT_EQ(workerOf[source], m[4]) << line;
        // Added on the main thread, the rest on the source's own thread.
        EXPECT_EQ(m[5] == "0", kind == "A") << line;
    }
    // Read as SF, SXCF, SF: the first item starts and finishes, the second starts, fails, is
    // cleared and still finishes, and the third goes through as the first did.
    EXPECT_EQ(perSource, (std::map<std::string, std::string>{{"1", "SFSXCFSF"}, {"2", "SFSXCFSF"}}));
    EXPECT_EQ(added, (std::map<std::string, int>{{"1", 3}, {"2", 3}}));
    EXPECT_EQ(workerOf, (std::map<std::string, std::string>{{"1", "1"}, {"2", "2"}}));
    std::map<std::string, int> expectedItems;
    // An ordinary item has three lines: Added, Started, Finished. A failing one has Failed as
    // well, which makes four. Identifiers are given out across the sources in turn, 1 and 2 to the
    // first items and 3 and 4 to the second ones, so 3 and 4 are the two that fail.
    for (int i = 1; i <= 6; ++i)
        expectedItems[std::to_string(i)] = i == 3 || i == 4 ? 4 : 3;
    EXPECT_EQ(items, expectedItems);
}

// Covers three kinds of input to the same command: an MXF clip, a clip's XML document and a clip
// list. Each must give its own set of keys.
TEST(SkiffaCoreTool, PrintsTheMetadataOfClipsDocumentsAndClipLists)
{
    std::string const tool = SKIFFA_CORE;
    struct Case {
        std::string file;
        std::vector<std::string> entries; // lines of the property list, in order
    };
    // A key is followed by its value in the list, so that searching forward ties the two together.
    // For the MXF clip, a duration of 25 at an edit rate of 25/1 is one second.
    Case const cases[] = {
        {fixturePath("house_dv25_625.mxf"),
         {"<key>MXFClipDisplayFormat</key>", "<string>DV</string>", "<key>Duration</key>", "<integer>25</integer>",
          "<key>EditRateDenominator</key>", "<integer>1</integer>", "<key>EditRateNumerator</key>",
          "<integer>25</integer>"}},
        {DISC_DOCUMENT_FIXTURES "/nrtmeta-complete.xml",
         {"<key>MXFClipEditRateDisplay</key>", "<string>29.97Hz</string>", "<key>Duration</key>",
          "<integer>1500</integer>", "<key>MXFMetadataFromNRT</key>", "<key>MXFNRTMetadata</key>"}},
        {PROJECT_SOURCE "/fuzz/seeds/clip_documents/clip-list.smi",
         {"<key>MXFClipListReferences</key>", "<string>LumoOmbraClipListReference</string>",
          "<key>EssenceFormat</key>", "<integer>-1</integer>", "<key>MaterialPackageUID</key>",
          "<string>060a2b340101010501010d2313000000e5c5c98aaab15687f877f4551e438dad</string>"}},
    };
    for (Case const& c : cases) {
        CommandOutput const run = runCommand(tool + " meta " + quoted(c.file));
        EXPECT_EQ(run.status, 0) << c.file;
        // The position moves past each entry found, so the entries must appear in the given order
        // while other lines may lie between them. An entry that is missing leaves the position
        // where it was, and the ones after it are still looked for.
        std::size_t at = 0;
        for (std::string const& entry : c.entries) {
            std::size_t const found = run.text.find(entry, at);
            EXPECT_NE(found, std::string::npos) << c.file << ": " << entry;
            at = found == std::string::npos ? at : found + entry.size();
        }
    }
    CommandOutput const missing = runCommand(tool + " meta /nonexistent.mxf", true);
    EXPECT_EQ(missing.status, 1);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The reason that follows the path is left open.
    EXPECT_EQ(missing.lines.front().rfind("skiffa-core: /nonexistent.mxf: ", 0), 0u) << missing.text;
    EXPECT_EQ(runCommand(tool + " meta", true).status, 2);
}

// The document's text is written into the property list a piece at a time:
// the list read back holds it as the list would have written it, beside
// values that name it (a title with the characters a list escapes).
TEST(SkiffaCoreTool, PrintsAClipDocumentsTextWithinItsMetadata)
{
    TemporaryFolder const media;
    std::string const path = media.path() + "/C0001M01.XML";
    // The title carries text in two places, an attribute and a child element, with escaped markup
    // and a numeric character reference. These are the characters that would come out wrong if
    // they were escaped twice or not at all on the way into the property list.
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.30" xmlns:lib="urn:example:lib">
<Duration value="40"/><Title usAscii="A &lt;b&gt; &amp; c"><lib:Alias>Caf&#xE9; &lt;1&gt;</lib:Alias></Title>
<LtcChangeTable tcFps="25" halfStep="false">)";
    // Two thousand entries with frame counts 0, 2, 4 up to 3998 make the document long, so that
    // writing it in pieces is really put to use.
    for (int i = 0; i < 2000; ++i)
        text += "\n<LtcChange frameCount=\"" + std::to_string(2 * i) + "\" value=\"00000010\" status=\"increment\"/>";
    text += "\n</LtcChangeTable>\n<VideoFormat><VideoFrame videoCodec=\"Mivo50\" formatFps=\"25i\"/></VideoFormat>\n"
            "</NonRealTimeMeta>\n";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the tool opens the file.
    std::ofstream(path) << text;
    CommandOutput const run = runCommand(std::string(SKIFFA_CORE) + " meta " + quoted(path));
    ASSERT_EQ(run.status, 0) << run.text;
    // Parses the printed output as a property list instead of searching it as text, so the
    // escaping is undone by the reader and the value can be compared directly.
    std::optional<Foundation::Value> const shown = Foundation::PropertyList::fromData(
        std::span(reinterpret_cast<std::uint8_t const*>(run.text.data()), run.text.size()));
    ASSERT_TRUE(shown && shown->is<Foundation::Dictionary>()) << run.text.substr(0, 400);
    Foundation::Dictionary const& properties =
        Foundation::valueForKey(shown->as<Foundation::Dictionary>(), "Properties").as<Foundation::Dictionary>();
    Foundation::Value const& document =
        Foundation::valueForKey(Foundation::valueForKey(properties, "MXFNRTMetadata").as<Foundation::Dictionary>(),
                                "XMLString");
    std::unique_ptr<Foundation::XMLDocument> const tree = Foundation::XMLDocument::parse(text);
    ASSERT_TRUE(document.is<std::string>());
    // The expected value is the document parsed and written out again by XMLDocument, not the
    // bytes of the file, since the two can differ in form, as with the character reference in the
    // title.
    EXPECT_EQ(document.as<std::string>(), tree->xmlString());
    Foundation::Dictionary const& display =
        Foundation::valueForKey(shown->as<Foundation::Dictionary>(), "DisplayProperties").as<Foundation::Dictionary>();
    // The title shown is that of the Alias element, not of the usAscii attribute, which would give
    // "A <b> & c". The two hex escapes are the UTF-8 bytes of the character written as &#xE9; in
    // the document.
    EXPECT_EQ(Foundation::valueForKey(display, "MXFClipDisplayTitle").as<std::string>(), "Caf\xC3\xA9 <1>");
}

// Edits, reads back, reverts and then tries a bad title on one clip. The steps share a home
// folder, so each run starts from the catalogue the run before it left.
TEST(SkiffaCoreTool, EditsAClipsTitleAndReadsItBackFromTheCatalogue)
{
    TemporaryFolder const home;
    TemporaryFolder const media;
    std::string const clip = media.path() + "/house_dv25_625.mxf";
    // Works on a copy, which keeps the shared fixture out of reach of the edit and the revert.
    ASSERT_EQ(runCommand("cp '" + fixturePath("house_dv25_625.mxf") + "' " + quoted(clip)).status, 0);
    std::string const tool = std::string(SKIFFA_CORE) + " --home " + quoted(home.path()) + " clip " + quoted(clip);

    CommandOutput const edited = runCommand(tool + " --title 'Pier, take 2'", true);
    ASSERT_EQ(edited.status, 0) << edited.text;
    // The order of these lines matters further down, where they are read by index: 1 is the name,
    // 2 the title and 4 the CHANGED mark. Setting the title changes the name too. The duration is
    // the clip's 25 frames at 25 a second, hence one second.
    EXPECT_EQ(edited.lines, (std::vector<std::string>{"fileID: 1", "name: Pier, take 2", "title: Pier, take 2",
                                                      "duration: 00:00:01:00", "CHANGED: 1"}));
    // Known to the catalogue now: read from there, not merged again.
    CommandOutput const again = runCommand(tool, true);
    EXPECT_EQ(again.lines.at(2), "title: Pier, take 2");
    EXPECT_EQ(again.lines.at(4), "CHANGED: 1");

    CommandOutput const reverted = runCommand(tool + " --revert", true);
    ASSERT_EQ(reverted.status, 0) << reverted.text;
    // Reverting clears the mark, and the name must go back along with the title, which the next
    // check covers.
    EXPECT_EQ(reverted.lines.at(4), "CHANGED: 0");
    EXPECT_NE(reverted.lines.at(1), "name: Pier, take 2");

    // A title of 128 characters is refused with the tool's own message and status 1, while the
    // unknown option below counts as a usage error with status 2.
    CommandOutput const refused = runCommand(tool + " --title " + std::string(128, 'x'), true);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.lines.at(0), "skiffa-core: Invalid Clip Title");
    EXPECT_EQ(runCommand(tool + " --frobnicate", true).status, 2);
    EXPECT_EQ(runCommand(std::string(SKIFFA_CORE) + " --home " + quoted(home.path()) + " clip /nonexistent.mxf").status,
              1);
}

// Takes a plain folder through add, select and list, and moves it away before the last of these to
// see how the catalogue answers for a source that is no longer there.
TEST(SkiffaCoreTool, AddsAFolderOfClipsAndListsItUnavailableOnceMoved)
{
    TemporaryFolder const home;
    TemporaryFolder const media;
    std::string const folder = media.path() + "/clips";
    std::vector<std::string> const expected = makePlainFolder(folder);
    std::string const tool = std::string(SKIFFA_CORE) + " --home " + quoted(home.path());
    // Source, relative path and name of each line; the size, the time, the
    // lock and a UMID of 64 hex digits after them; after adding, the
    // duration and start timecode the clip's work read, then the cached
    // thumbnail and proxy (none for a clip without proxy yet).
    auto const clips = [](CommandOutput const& run, std::size_t from) {
        std::vector<std::string> heads;
        for (std::size_t line = from; line < run.lines.size(); ++line) {
            std::smatch fields;
            // A reference, not a copy made for the call: the match results point into this string
            // and are read after the matching.
            std::string const& text = run.lines[line];
            // Group 7 is the UMID. Group 8 is the optional tail: the duration, a start timecode of
            // zero and two empty columns for the thumbnail and the proxy.
            static std::regex const online("([^\t]*)\t([^\t]*)\t([^\t]*)\t(\\d+)\t(\\d+)\t(YES|NO)\t([0-9a-f]{64})"
                                           "(\t\\d\\d:\\d\\d:\\d\\d[:;]\\d\\d\t00:00:00[:;]00\t\t)?");
            // Offline: the UMID the clip's work recorded in the catalogue.
            static std::regex const offline("([^\t]*)\t([^\t]*)\t([^\t]*)\t\t\t\t([0-9a-f]{64})?");
            // The two patterns have different numbers of groups. The offline one stops at group 4,
            // so the size is tested before group 8 is looked at, and an offline line is never
            // marked "|work".
            if (std::regex_match(text, fields, online) || std::regex_match(text, fields, offline))
                heads.push_back(fields[1].str() + "|" + fields[2].str() + "|" + fields[3].str() +
                                (fields.size() > 8 && fields[8].matched ? "|work" : ""));
            else
                heads.push_back("(unexpected) " + text);
        }
        return heads;
    };
    // The clips' key frames are made in a folder of the process's own in
    // the temporary folder, which goes with the process.
    TemporaryFolder const temporary;
    // TMPDIR is set for this one command, so what the add leaves in the temporary folder can be
    // checked on its own further down.
    CommandOutput const added =
        runCommand("TMPDIR=" + quoted(temporary.path()) + " " + tool + " add " + quoted(folder), true);
    ASSERT_EQ(added.status, 0) << added.text;
    // The clips, then every other file of the folder with why it is none.
    ASSERT_GE(added.lines.size(), 3u) << added.text;
    // The first three lines are the clips and the rest is the report on the other files. The
    // length check just above makes this offset valid.
    std::vector<std::string> const notClips(added.lines.begin() + 3, added.lines.end());
    CommandOutput listedClips = added;
    listedClips.lines.resize(3);
    EXPECT_EQ(clips(listedClips, 0), (std::vector<std::string>{"clips|/A clip.mxf|A clip.mxf|work", "clips|/B.MXF|B.MXF|work",
                                                         "clips|/Sub folder/C clip.mxf|C clip.mxf|work"}));
    // Another writer's MXF file: the support check's own words.
    auto const reading = [](char const* name, std::string const& reason) {
        return std::string("not a clip\t") + name + "\t" + reason;
    };
    // The message names the file without its folder, while the line around it gives the path
    // relative to the source. "Sub folder/ffmpeg d10.MXF" thus appears in full once and as "ffmpeg
    // d10.MXF" inside the reason.
    auto const laterVersion = [](char const* name) {
        return "The file '" + PathStrings::lastPathComponent(name) +
               "' is an MXF file of version 1.3, which is not a clip this system reads: it reads clips of MXF version "
               "1.2, as the camcorders write them";
    };
    // The summary line comes first, then the files in byte order of their paths, where capitals
    // sort before small letters: "Sub folder" stands ahead of "ffmpeg dv.mxf".
    EXPECT_EQ(notClips,
              (std::vector<std::string>{
                  "5 files are not clips this program reads",
                  "not a clip\tE.mov\tit is not an MXF file",
                  reading("Sub folder/ffmpeg d10.MXF", laterVersion("Sub folder/ffmpeg d10.MXF")),
                  reading("ffmpeg dv.mxf", laterVersion("ffmpeg dv.mxf")),
                  reading("notes.mxf", "The file 'notes.mxf' is not an MXF file: it does not begin with an MXF partition"),
                  "not a clip\treadme.txt\tit is not an MXF file",
              }));
    // The key frames folder must be gone once the process has ended; anything left behind would
    // show here.
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
    // Selecting by "B" must give B.MXF alone. A name that matches nothing, such as "Z" below, ends
    // with status 1.
    CommandOutput const selected = runCommand(tool + " select " + quoted(folder) + " B", true);
    ASSERT_EQ(selected.status, 0) << selected.text;
    EXPECT_EQ(clips(selected, 0), (std::vector<std::string>{"clips|/B.MXF|B.MXF|work"}));
    EXPECT_EQ(runCommand(tool + " select " + quoted(folder) + " Z", true).status, 1);
    // The catalogue still holds the old path, so after this move the source cannot be found and
    // list has to answer from what was recorded.
    ASSERT_EQ(runCommand("mv " + quoted(folder) + " " + quoted(folder + "2")).status, 0);
    CommandOutput const listed = runCommand(tool + " list", true);
    ASSERT_EQ(listed.status, 0) << listed.text;
    ASSERT_FALSE(listed.lines.empty());
    EXPECT_EQ(listed.lines.front(), "clips\t3 clips, Unavailable");
    // The same three clips as before, now in the offline form, which has empty size, time and lock
    // columns and hence no "|work".
    EXPECT_EQ(clips(listed, 1), (std::vector<std::string>{"clips|/A clip.mxf|A clip.mxf", "clips|/B.MXF|B.MXF",
                                                          "clips|/Sub folder/C clip.mxf|C clip.mxf"}));
    EXPECT_EQ(runCommand(tool + " add " + quoted(media.path() + "/none"), true).status, 1);
    // This command is not one the tool knows, so it is a usage error with status 2 even though the
    // folder exists.
    EXPECT_EQ(runCommand(tool + " rename-clip " + quoted(folder + "2"), true).status, 2);
}

// A disc's layout duplicated as the browser does it: progress lines rising
// to 100, a copy the same as the disc, and no copy into the disc itself.
TEST(SkiffaCoreTool, DuplicatesADiscLayoutWithItsProgress)
{
    TemporaryFolder const home;
    TemporaryFolder const media;
    std::string const disc = media.path() + "/disc";
    std::string const copy = media.path() + "/copy";
    makeDiscLayoutFolder(DiscLayoutSpec(), disc);
    std::string const tool = std::string(SKIFFA_CORE) + " --home " + quoted(home.path());
    // Standard error is thrown away so that the lines read below are the progress lines alone;
    // anything else on standard output fails the match.
    CommandOutput const run = runCommand(tool + " duplicate " + quoted(disc) + " " + quoted(copy) + " 2>/dev/null");
    ASSERT_EQ(run.status, 0) << run.text;
    ASSERT_FALSE(run.lines.empty());
    // Starting at -1 lets a first report of 0 pass. Since each number must be greater than the
    // last, a repeated percentage fails as well as a falling one.
    int last = -1;
    for (std::string const& line : run.lines) {
        std::smatch number;
        static std::regex const progress("progress (\\d+)");
        ASSERT_TRUE(std::regex_match(line, number, progress)) << line;
        EXPECT_GT(std::stoi(number[1].str()), last) << line;
        last = std::stoi(number[1].str());
    }
    EXPECT_EQ(last, 100);
    // diff prints nothing for two trees with the same files and contents, so empty text means a
    // complete copy.
    EXPECT_EQ(runCommand("diff -r " + quoted(disc) + " " + quoted(copy), true).text, "");

    // Merges the error output into the pipe and keeps the last line. The status would be that of
    // tail, so the refusal is judged by its text and by the target folder not having been created.
    CommandOutput const inside =
        runCommand(tool + " duplicate " + quoted(disc) + " " + quoted(disc + "/Clip/again") + " 2>&1 | tail -1");
    EXPECT_EQ(inside.text, "skiffa-core: Cannot duplicate a source into a folder inside it\n");
    EXPECT_FALSE(std::filesystem::exists(disc + "/Clip/again"));
    EXPECT_EQ(runCommand(tool + " duplicate " + quoted(disc), true).status, 2);
}

// A disc's layout added: its title, each clip's preview progress rising to
// 100, each clip's duration and start timecode with a thumbnail and its
// whole proxy in the cache, and the edit list's subclips by their clips.
TEST(SkiffaCoreTool, AddsADiscLayoutWithItsTitleProgressProxiesAndSubclips)
{
    TemporaryFolder const home;
    TemporaryFolder const media;
    std::string const disc = media.path() + "/disc";
    makeDiscLayoutFolder(DiscLayoutSpec(), disc);
    std::string const tool = std::string(SKIFFA_CORE) + " --home " + quoted(home.path());
    CommandOutput const run = runCommand(tool + " add " + quoted(disc) + " 2>/dev/null");
    ASSERT_EQ(run.status, 0) << run.text;
    std::map<std::string, int> progress;
    std::map<std::string, std::vector<std::string>> clips;
    std::vector<std::string> subclips;
    std::vector<std::string> titles;
    for (std::string const& line : run.lines) {
        std::vector<std::string> fields;
        // Splits the line at tabs and keeps empty fields, so column numbers stay fixed. For "a\tb"
        // the first pass takes "a" and moves to position 2; the second finds no tab, takes the
        // rest and ends the loop, because tab has become npos.
        for (std::size_t at = 0, tab = 0; tab != std::string::npos; at = tab + 1)
            fields.push_back(line.substr(at, (tab = line.find('\t', at)) == std::string::npos ? tab : tab - at));
        if (fields[0] == "progress" && fields.size() == 4) {
            // A path not seen before starts at 0 in the map, so its first report must already be
            // above 0, and the later ones must keep rising.
            EXPECT_GT(std::stoi(fields[3]), progress[fields[2]]) << line;
            progress[fields[2]] = std::stoi(fields[3]);
        } else if (fields[0] == "title") {
            titles.push_back(line);
        } else if (fields[0] == "source") {
            // The disc's own line.
        } else if (fields[0] == "subclip" && fields.size() == 5) {
            subclips.push_back(fields[1]);
        } else if (fields[0] == "disc" && fields.size() == 11) {
            // Columns used below: 6 is the UMID, 7 the duration, 8 the start timecode, 9 the
            // thumbnail's path and 10 the proxy's path.
            clips[fields[1]] = fields;
        } else {
            ADD_FAILURE() << "unexpected: " << line;
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"title\tdisc\tHarbour rushes"}));
    EXPECT_EQ(subclips, (std::vector<std::string>{"Subclip 1 (C0001.MXF)", "Subclip 2 (C0003.MXF)"}));
    // Three clips and one edit list. The edit list is checked for its presence only, since the
    // loop below goes through the three clips.
    ASSERT_EQ(clips.size(), 4u);
    EXPECT_TRUE(clips.count("/Edit/E0001E01.SMI"));
    for (char const* name : {"C0001", "C0002", "C0003"}) {
        SCOPED_TRACE(name);
        std::string const relative = std::string("/Clip/") + name + ".MXF";
        EXPECT_EQ(progress[relative], 100);
        ASSERT_TRUE(clips.count(relative));
        std::vector<std::string> const& clip = clips[relative];
        std::string const umid = clip[6];
        // The proxy has the clip's pictures; the thumbnail is a JPEG of at
        // most 512 pixels across.
        std::map<std::string, std::string> const essence = [&] {
            CommandOutput const probed = runCommand("ffprobe -v error -count_packets -select_streams v:0 -show_entries "
                                                    "stream=r_frame_rate:format_tags=timecode -of default=nw=1 " +
                                                    quoted(disc + relative));
            std::map<std::string, std::string> values;
            for (std::string const& line : probed.lines)
                if (std::size_t const at = line.find('='); at != std::string::npos)
                    values[line.substr(0, at)] = line.substr(at + 1);
            return values;
        }();
        // The start timecode as ffprobe reads it, its drop-frame separator
        // aside.
        std::string timecode = essence.at("TAG:timecode");
        std::replace(timecode.begin(), timecode.end(), ';', ':');
        EXPECT_EQ(clip[8], timecode);
        // The proxy has as many pictures as the clip's duration counts (a
        // long-GOP clip's leading pictures before its start aside).
        std::string const rate = essence.at("r_frame_rate");
        // Rounds the fraction to whole frames per second: 30000/1001 gives 29.97 and so 30, which
        // is the base the timecode counts in.
        long const nominal = std::lround(std::stod(rate.substr(0, rate.find('/'))) /
                                         std::stod(rate.substr(rate.find('/') + 1)));
        int hours = 0, minutes = 0, seconds = 0, frames = 0;
        ASSERT_EQ(std::sscanf(clip[7].c_str(), "%d:%d:%d:%d", &hours, &minutes, &seconds, &frames), 4) << clip[7];
        // Turns hours, minutes, seconds and frames into a frame count. At 25 frames a second
        // 00:00:01:05 is 1 * 25 + 5 = 30. The scan above accepts colons only, so a duration
        // written with a semicolon would stop the test there.
        long const duration = ((hours * 60L + minutes) * 60 + seconds) * nominal + frames;
        std::string const proxy = clip[10];
        EXPECT_EQ(std::filesystem::path(proxy).filename(), umid + ".mov");
        EXPECT_EQ(runCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,nb_frames -of csv=p=0 " +
                             quoted(proxy))
                      .text,
                  "mpeg4," + std::to_string(duration) + "\n");
        std::string const thumbnail = clip[9];
        EXPECT_EQ(std::filesystem::path(thumbnail).filename(), umid + ".jpg");
        CommandOutput const picture = runCommand(
            "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " + quoted(thumbnail));
        ASSERT_EQ(picture.lines.size(), 1u) << picture.text;
        EXPECT_TRUE(picture.lines[0].starts_with("mjpeg,")) << picture.text;
        // Drops the six characters of "mjpeg," and leaves width and height, for example "512,288".
        // Converting that to a number stops at the comma and so gives the width.
        std::string const size = picture.lines[0].substr(6);
        EXPECT_LE(std::stoi(size), 512);
        // It shows the proxy's first picture, as ffmpeg decodes and scales it.
        std::string const scale = size.substr(0, size.find(',')) + ":" + size.substr(size.find(',') + 1);
        // Takes the proxy's first frame, scales it to the thumbnail's size, as psnr needs pictures
        // of equal dimensions, and keeps the average from ffmpeg's report.
        CommandOutput const compared =
            runCommand("ffmpeg -hide_banner -i " + quoted(proxy) + " -i " + quoted(thumbnail) +
                           " -filter_complex '[0:v]trim=end_frame=1,scale=" + scale +
                           "[a];[a][1:v]psnr' -f null - 2>&1 | grep -o 'average:[0-9.]*'",
                       true);
        ASSERT_TRUE(compared.text.starts_with("average:")) << compared.text;
        // Skips the eight characters of "average:". The figure is in decibels, and a higher one
        // means closer pictures; an exact match is not asked for, because both files are lossy.
        EXPECT_GE(std::stod(compared.text.substr(8)), 25.0);
    }
    // The catalogue knows each clip's proxy.
    EXPECT_EQ(runCommand("sqlite3 " + quoted(home.path() + "/.local/share/Vorn Skiffa/Databases/Database.sqlite3") +
                         " 'select PATH from MEDIAINFO where PROXYID is not null order by PATH'")
                  .lines,
              (std::vector<std::string>{"/Clip/C0001.MXF", "/Clip/C0002.MXF", "/Clip/C0003.MXF"}));
}

// A take spanning three cards, imported while its middle card is away: the
// other listed cards give its parts, the absent one an empty stretch, so the
// movie has the take's full length and only the present pictures. A card
// clip's movie has its timecode.
TEST(SkiffaCoreTool, ImportsATakeAtItsFullLengthWhileOneOfItsCardsIsAway)
{
    TemporaryFolder const home;
    TemporaryFolder const media;
    std::string const cards = media.path() + "/cards";
    makeCardFolder(CardFolderSpec(), cards);
    std::string const tool = std::string(SKIFFA_CORE) + " --home " + quoted(home.path());
    // Card A alone: its take goes on elsewhere.
    CommandOutput const first = runCommand(tool + " add " + quoted(cards + "/A") + " 2>/dev/null");
    ASSERT_EQ(first.status, 0) << first.text;
    // Looks for the whole line among the others, whatever its position. After cards B and C are
    // added, the take must be listed again without the mark and the remark.
    EXPECT_NE(std::ranges::find(first.lines, "take\tClip (Incomplete)\t(Continues on another card)"),
              first.lines.end())
        << first.text;
    CommandOutput const rest =
        runCommand(tool + " add " + quoted(cards + "/B") + " " + quoted(cards + "/C") + " 2>/dev/null");
    ASSERT_EQ(rest.status, 0) << rest.text;
    EXPECT_NE(std::ranges::find(rest.lines, "take\tClip\t"), rest.lines.end()) << rest.text;
    // Moved only after all three cards are in the catalogue, so the import knows that card B's
    // part exists and how long it is, but cannot read it.
    ASSERT_EQ(runCommand("mv " + quoted(cards + "/B") + " " + quoted(media.path() + "/B-away")).status, 0);
    std::string const out = media.path() + "/out";
    CommandOutput const imported =
        runCommand(tool + " import " + quoted(cards + "/A") + " T0001 --format 1 --to " + quoted(out), true);
    ASSERT_EQ(imported.status, 0) << imported.text;
    ASSERT_FALSE(imported.lines.empty());
    // The last line printed by an import is the path of the movie it made; the later imports are
    // read in the same way.
    std::string const movie = imported.lines.back();
    EXPECT_EQ(movie, out + "/A/T0001.mov");
    // 30 + 20 + 40 frames long; the 20 of card B are no pictures of their own.
    EXPECT_EQ(runCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                         "stream=nb_read_frames,nb_frames -of default=nw=1 " + quoted(movie))
                  .text,
              "nb_frames=70\nnb_read_frames=90\n");

    // A card's own clip keeps its timecode: the track starts at the first
    // value of its metadata document's change table (hour 1).
    CommandOutput const own =
        runCommand(tool + " import " + quoted(cards + "/A") + " A0002 --format 1 --to " + quoted(out), true);
    ASSERT_EQ(own.status, 0) << own.text;
    ASSERT_FALSE(own.lines.empty());
    // Selects the data streams, where the timecode track lies, instead of the video stream used
    // above.
    EXPECT_EQ(runCommand("ffprobe -v error -select_streams d -show_entries stream_tags=timecode -of default=nw=1 " +
                         quoted(own.lines.back()))
                  .text,
              "TAG:timecode=01:00:00:00\n");
}

// One clip imported by two processes started together (each with its own
// catalogue, one import folder): each reserves a name of its own, so both
// movies are kept whole and no placeholder is left.
TEST(SkiffaCoreTool, TwoProcessesImportingOneClipAtOnceKeepTwoMovies)
{
    TemporaryFolder const media, first, second;
    std::string const folder = media.path() + "/Harbour", out = media.path() + "/out";
    makePlainFolder(folder);
    std::filesystem::create_directories(out);
    // Builds one import command whose output goes to a file named "1" or "2" in the media folder,
    // so that the two processes' lines do not mix.
    auto const import = [&](TemporaryFolder const& home, char const* printed) {
        return std::string(SKIFFA_CORE) + " --home " + quoted(home.path()) + " import " + quoted(folder) +
               " 'A clip' --format 1 --to " + quoted(out) + " > " + quoted(media.path() + "/" + printed) + " 2>&1";
    };
    // Starts both in the background before waiting for either, then prints the two exit statuses.
    // The first is saved in x because the second wait overwrites it.
    CommandOutput const both = runCommand(import(first, "1") + " & a=$!; " + import(second, "2") +
                                          " & b=$!; wait $a; x=$?; wait $b; echo $x $?");
    EXPECT_EQ(both.text, "0 0\n") << runCommand("cat " + quoted(media.path()) + "/1 " + quoted(media.path()) + "/2").text;
    std::vector<std::string> movies;
    for (char const* printed : {"1", "2"}) {
        CommandOutput const lines = runCommand("cat " + quoted(media.path() + "/" + printed));
        ASSERT_FALSE(lines.lines.empty());
        movies.push_back(lines.lines.back());
    }
    EXPECT_NE(movies[0], movies[1]);
    // Either process may get either name, and a directory is walked in no fixed order, so both
    // lists are sorted before they are compared.
    std::sort(movies.begin(), movies.end());
    std::vector<std::string> made;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(out))
        if (entry.is_regular_file())
            made.push_back(entry.path().string());
    std::sort(made.begin(), made.end());
    // Equality in both directions: the two movies announced exist, and no other regular file lies
    // anywhere under the import folder.
    EXPECT_EQ(made, movies) << "no placeholder left beside them";
    for (std::string const& movie : movies)
        EXPECT_EQ(runCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                             "-of csv=p=0 " + quoted(movie))
                      .text,
                  "25\n")
            << movie;
}

namespace faults {

// Makes a FIFO in place of whatever is at the path. Opening one for reading blocks until a writer
// comes, which is how a careless add would hang.
void makeFifo(std::string const& path)
{
    // mkfifo fails when the path exists, so the old file goes first; removing a path that is not
    // there is no error.
    std::filesystem::remove_all(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// Leaves a socket file at the path. Binding creates the file, and closing the descriptor does not
// remove it.
void makeSocket(std::string const& path)
{
    int const fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address structure holds a short fixed array. The strict comparison leaves room for the
    // terminating zero that strcpy writes.
    ASSERT_LT(path.size(), sizeof address.sun_path) << path;
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

// The package and identification dates of a clip made today set to zero, as
// other writers leave them: every stamp of today's date in the file.
void zeroTodaysDates(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the file byte by byte without formatting, since the usual extraction would skip bytes
    // that look like white space.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::time_t const now = std::time(nullptr);
    // The date is taken in UTC and must be the one the clip was written with, so the clip has to
    // be made shortly before this call.
    std::tm today{};
    ::gmtime_r(&now, &today);
    int const year = today.tm_year + 1900;
    // Four bytes: the year with its high byte first, then month and day. For 5 March 2024 they are
    // 07 E8 03 05.
    std::string const stamp{char(year >> 8), char(year & 0xff), char(today.tm_mon + 1), char(today.tm_mday)};
    int zeroed = 0;
    // Clears eight bytes from each match, the date and the four that follow it, and goes on
    // searching after them. A match too near the end for eight bytes stops the loop, which keeps
    // the fill inside the string.
    for (std::size_t at = bytes.find(stamp); at != std::string::npos && at + 8 <= bytes.size();
         at = bytes.find(stamp, at + 8), ++zeroed)
        std::fill(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 8, '\0');
    // Without a match the file would be unchanged and the test would pass without trying a clip
    // with zero dates.
    ASSERT_GT(zeroed, 0) << "no stamp of today in " << path;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Keeps the lines in the order they were printed, so callers can compare order as well as content.
std::vector<std::string> linesStartingWith(CommandOutput const& run, std::string const& start)
{
    std::vector<std::string> found;
    for (std::string const& line : run.lines)
        if (line.starts_with(start))
            found.push_back(line);
    return found;
}

} // namespace faults

// Nothing a folder holds stalls its add: a FIFO, a socket and a device
// named like clips, a link to a clip outside, a clip whose dates are zero,
// another writer's MXF file and a text file beside two good clips. The add
// ends, lists the three clips (the zero-dated one without its dates) and
// names every other file with why it is none.
TEST(SkiffaCoreTool, NothingAPlainFolderHoldsStallsItsAddAndEachFileThatIsNoClipIsNamed)
{
    TemporaryFolder const home;
    TemporaryFolder const media;
    std::string const folder = media.path() + "/f";
    std::string const elsewhere = media.path() + "/elsewhere";
    makePlainFolder(elsewhere);
    std::filesystem::create_directories(folder);
    for (char const* name : {"A clip.mxf", "B.MXF", "ffmpeg dv.mxf", "readme.txt"})
        std::filesystem::copy_file(elsewhere + "/" + name, folder + "/" + name);
    // A copy of "A clip.mxf", so apart from the zeroed dates it is the same good clip and must
    // still be listed.
    std::filesystem::copy_file(elsewhere + "/A clip.mxf", folder + "/Zero.mxf");
    faults::zeroTodaysDates(folder + "/Zero.mxf");
    faults::makeFifo(folder + "/pipe.MXF");
    faults::makeSocket(folder + "/sock.MXF");
    // Reading this device never comes to an end, so following the link would stall the add. It is
    // reported with the same reason as the link to a real clip below: where the link leads
    // decides, not what it leads to.
    std::filesystem::create_symlink("/dev/zero", folder + "/x.MXF");
    std::filesystem::create_symlink(elsewhere + "/B.MXF", folder + "/out.MXF");
    std::string const tool = std::string(SKIFFA_CORE) + " --home " + quoted(home.path());
    // A stalled add is stopped after 120 seconds, and timeout then returns 124, which fails the
    // status check below.
    CommandOutput const run = runCommand("timeout 120 " + tool + " add " + quoted(folder), true);
    ASSERT_EQ(run.status, 0) << run.text;
    std::vector<std::string> clips;
    for (std::string const& line : faults::linesStartingWith(run, "f\t"))
        clips.push_back(line.substr(2, line.find('\t', 2) - 2));
    EXPECT_EQ(clips, (std::vector<std::string>{"/A clip.mxf", "/B.MXF", "/Zero.mxf"})) << run.text;
    std::string const out = "it is a link that leads out of the source's folder, which is not followed";
    EXPECT_EQ(faults::linesStartingWith(run, "not a clip\t"),
              (std::vector<std::string>{
                  "not a clip\tffmpeg dv.mxf\tThe file 'ffmpeg dv.mxf' is an MXF file of version 1.3, which is not a "
                  "clip this system reads: it reads clips of MXF version 1.2, as the camcorders write them",
                  "not a clip\tout.MXF\t" + out,
                  "not a clip\tpipe.MXF\tit is a named pipe, not a file",
                  "not a clip\treadme.txt\tit is not an MXF file",
                  "not a clip\tsock.MXF\tit is a socket, not a file",
                  "not a clip\tx.MXF\t" + out,
              }))
        << run.text;
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "6 files are not clips this program reads"),
              run.lines.end());
    // The listing says the same without reading the folder again.
    CommandOutput const listed = runCommand("timeout 60 " + tool + " list", true);
    ASSERT_EQ(listed.status, 0) << listed.text;
    EXPECT_EQ(faults::linesStartingWith(listed, "not a clip\t").size(), 6u) << listed.text;
}

// Each file and folder a disc's or a card's layout reads, made a FIFO or a
// link out of the medium's folder: the add ends, and a clip file so made is
// named with the reason rather than read.
TEST(SkiffaCoreTool, NoFileOrFolderOfADiscOrCardLayoutStallsItsAdd)
{
    TemporaryFolder const media;
    std::string const disc = media.path() + "/disc";
    std::string const cards = media.path() + "/cards";
    makeDiscLayoutFolder(DiscLayoutSpec(), disc);
    makeCardFolder(CardFolderSpec(), cards);
    std::string const outside = media.path() + "/outside";
    std::filesystem::create_directories(outside);
    // These copies give the links real content to lead to. A link is then refused for leading
    // outside and not for being broken.
    std::filesystem::copy(disc + "/Sub", outside + "/Sub", std::filesystem::copy_options::recursive);
    std::filesystem::copy(cards + "/A/Klob/Clip", outside + "/CardClip", std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(disc + "/Clip/C0002.MXF", outside + "/C0002.MXF");
    enum class Made { Fifo, LinkOut };
    // The row says which path is spoiled and how, and which "not a clip" line must follow. Where
    // no reason is given, the case asks only that the add ends in an ordinary way.
    struct Case {
        char const* layout; // "disc" or "cards/A"
        char const* path;
        Made made;
        char const* linkTarget; // in `outside`
        char const* named;      // the "not a clip" line's reason, or none
        char const* listedAs = nullptr; // the name in that line; none: the path
    };
    char const* const pipe = "it is a named pipe, not a file";
    char const* const out = "it is a link that leads out of the source's folder, which is not followed";
    char const* const notOfCard = "the media profile names it, but it is not a file of the card";
    // The rows with a reason concern clip files, an edit list and a card's clip folder; spoiled
    // documents, low-resolution files and takes have none. In the last row the folder is replaced,
    // but the line names a clip inside it, which is why listedAs is set there.
    Case const cases[] = {
        {"disc", "MEDIAPRO.XML", Made::Fifo, "", nullptr},
        {"disc", "Clip/C0002.MXF", Made::Fifo, "", pipe},
        {"disc", "Clip/C0002M01.XML", Made::Fifo, "", nullptr},
        {"disc", "Sub/C0002S01.MXF", Made::Fifo, "", nullptr},
        {"disc", "Edit/E0001E01.SMI", Made::Fifo, "", pipe},
        {"disc", "Edit/E0001M01.XML", Made::Fifo, "", nullptr},
        {"disc", "Clip/C0002.MXF", Made::LinkOut, "C0002.MXF", out},
        {"disc", "Sub", Made::LinkOut, "Sub", nullptr},
        {"cards/A", "Klob/MEDIAPRO.XML", Made::Fifo, "", nullptr},
        {"cards/A", "Klob/Clip/A0002.MP4", Made::Fifo, "", pipe},
        {"cards/A", "Klob/Clip/A0001M01.XML", Made::Fifo, "", nullptr},
        {"cards/A", "Klob/Take/T0001.SMI", Made::Fifo, "", nullptr},
        {"cards/A", "Klob/Take/T0001M01.XML", Made::Fifo, "", nullptr},
        {"cards/A", "Klob/Clip", Made::LinkOut, "CardClip", notOfCard, "Klob/Clip/A0002.MP4"},
    };
    int index = 0;
    for (Case const& c : cases) {
        std::string const what = std::string(c.layout) + " " + c.path + (c.made == Made::Fifo ? " as a FIFO" : " linked out");
        SCOPED_TRACE(what);
        std::string const copy = media.path() + "/case" + std::to_string(index++);
        std::filesystem::copy(media.path() + "/" + c.layout, copy, std::filesystem::copy_options::recursive);
        std::string const path = copy + "/" + c.path;
        // Works for a file as well as for a whole folder such as "Sub", and clears the way for the
        // FIFO or link made next.
        std::filesystem::remove_all(path);
        if (c.made == Made::Fifo)
            faults::makeFifo(path);
        else
            std::filesystem::create_symlink(outside + "/" + c.linkTarget, path);
        TemporaryFolder const home;
        CommandOutput const run = runCommand(
            "timeout 120 " + std::string(SKIFFA_CORE) + " --home " + quoted(home.path()) + " add " + quoted(copy) +
                " 2>/dev/null",
            true);
        // 124 is what timeout returns when it had to stop the command. Statuses 0 and 1 both pass
        // below, since a spoiled layout may be added or refused; a crash or a usage error does not
        // pass.
        EXPECT_NE(run.status, 124) << "the add did not end";
        EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << "\n" << run.text;
        if (c.named != nullptr)
            EXPECT_NE(std::find(run.lines.begin(), run.lines.end(),
                                std::string("not a clip\t") + (c.listedAs ? c.listedAs : c.path) + "\t" + c.named),
                      run.lines.end())
                << run.text;
        // Removes a link itself and not what it leads to, so the folder outside stays whole for
        // the cases that follow.
        std::filesystem::remove_all(copy);
    }
}

// The drive's own layout, as the README adds it: the add ends, its clips
// listed with their thumbnails and proxies, made through the disc library.
TEST(SkiffaCoreTool, AddsADriveLayoutAndMakesItsClipsPreviews)
{
    TemporaryFolder const home;
    TemporaryFolder const media;
    std::string const drive = media.path() + "/drive";
    makeDriveLayoutFolder(DiscLayoutSpec(), drive);
    CommandOutput const run = runCommand("timeout 180 " + std::string(SKIFFA_CORE) + " --home " + quoted(home.path()) +
                                             " add " + quoted(drive) + " 2>/dev/null",
                                         true);
    ASSERT_EQ(run.status, 0) << run.text;
    std::vector<std::string> withPreviews;
    for (std::string const& line : faults::linesStartingWith(run, "drive\t")) {
        std::vector<std::string> fields;
        // The same split at tabs as for the disc's lines: empty fields are kept, so the count of
        // 11 and the column numbers hold.
        for (std::size_t at = 0, tab = 0; tab != std::string::npos; at = tab + 1)
            fields.push_back(line.substr(at, (tab = line.find('\t', at)) == std::string::npos ? tab : tab - at));
        ASSERT_EQ(fields.size(), 11u) << line;
        // Previews are asked for in the clip folder alone; a row from elsewhere in the layout
        // needs the 11 columns but may leave the last two empty. Columns 9 and 10 are the
        // thumbnail and the proxy, and both must exist as files.
        if (fields[1].starts_with("/Clip/")) {
            EXPECT_TRUE(std::filesystem::is_regular_file(fields[9])) << line;
            EXPECT_TRUE(std::filesystem::is_regular_file(fields[10])) << line;
            withPreviews.push_back(fields[1]);
        }
    }
    // Guards against a loop that checked nothing: the three clips must have been met, in this
    // order.
    EXPECT_EQ(withPreviews, (std::vector<std::string>{"/Clip/C0001.MXF", "/Clip/C0002.MXF", "/Clip/C0003.MXF"}))
        << run.text;
}
