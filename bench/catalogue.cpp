// The catalogue as a synchronisation and the work items fill it, and its
// search, beside the sqlite3 shell running the same statements.
//
//   catalogue [clips [sources]]     (10000 clips over 20 sources unless told)
//
// Every clip has a UMID, a clip row, a metadata archive the size of a real
// clip's package (user metadata and a non-real-time document of about 6 KB),
// its searchable columns, two markers and clip properties. They go in twice:
// one transaction per source (a synchronisation) and one per clip (work
// items). The baseline is the statements the first run sent, with their
// values as literals (SQLite's expanded text), as one script in one
// transaction, timed by the shell (.timer on, the statements' real times
// summed). Each search runs 20 times here and 20 times in the shell with its
// values given by ".parameter set"; the medians are printed.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "bench/SqliteShellTiming.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Foundation::Dictionary;
using Foundation::Value;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> sent;
bool recording = false;

int trace(unsigned, void*, void* statement, void*)
{
    if (!recording)
        return 0;
    char* text = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    if (text == nullptr)
        return 0;
    std::string line(text);
    sqlite3_free(text);
    // The shell's own transaction stands in for ours.
    for (char const* skipped : {"begin", "commit", "rollback", "savepoint", "release"})
        if (line.starts_with(skipped))
            return 0;
    std::replace(line.begin(), line.end(), '\n', ' ');
    sent.push_back(line);
    return 0;
}

std::string words[] = {"harbour", "dawn", "field", "street", "market", "river", "bridge", "tower", "garden", "night"};

Value package(int clip)
{
    std::string document = "<?xml version=\"1.0\"?><NonRealTimeMeta>";
    while (document.size() < 6000)
        document += "<KlvPacket key=\"060e2b34010101050301020a02000000\" lengthValue=\"" + std::to_string(clip) +
                    "\" status=\"spot\"/>";
    document += "</NonRealTimeMeta>";
    Dictionary user;
    for (int i = 0; i < 30; ++i)
        user["Field" + std::to_string(i)] = Value("value " + std::to_string(clip * 31 + i));
    return Value(Dictionary{{"MXFMetadata", Value(user)},
                            {"MXFNRTMetadata", Value(Dictionary{{"$class", Value("PaldMXFNRTMetadata")},
                                                                {"XMLString", Value(document)}})}});
}

// The packages as a synchronisation holds them, read from the media
// before the catalogue is written.
std::vector<Value> packages;

void addClip(LumoDatabase& db, std::int64_t discID, int clip)
{
    char umid[80];
    std::snprintf(umid, sizeof umid, "060a2b340101010501010d43130000%08x", clip);
    std::string const title = words[clip % 10] + " at " + words[(clip / 10) % 10] + " " + std::to_string(clip);
    db.createMediaInfoWithPath("/Volumes/Disc/Clip/C" + std::to_string(clip) + ".MXF", umid, "", discID, 0);
    db.setMediaMetadata(packages[static_cast<std::size_t>(clip)],
                        {{"FILENAME", Value("C" + std::to_string(clip) + ".MXF")},
                         {"TITLE", Value(title)},
                         {"CREATOR", Value("camera " + std::to_string(clip % 7))},
                         {"COMMENT", Value("take " + std::to_string(clip % 13))},
                         {"STATUS", Value("ok")}},
                        umid, false);
    db.setMarkers({{{"FRAMECOUNT", Value(10)}, {"STATUS", Value(3)}, {"LABEL", Value("_ShotMark1")}},
                   {{"FRAMECOUNT", Value(200)}, {"STATUS", Value(3)}, {"LABEL", Value(words[(clip + 3) % 10])}}},
                  umid, false);
    Foundation::Array points{Value(Dictionary{{"frameIn", Value(0)}, {"frameOut", Value(249)},
                                              {"wholeClip", Value(true)}, {"enabled", Value(true)}})};
    db.setClipProperties(0xF, 0.0f, Value(points), 1, umid, false);
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    int const clips = argc > 1 ? std::atoi(argv[1]) : 10000;
    int const sources = argc > 2 ? std::atoi(argv[2]) : 20;
    std::string const folder = std::filesystem::temp_directory_path() / ("catalogue-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (int clip = 0; clip < clips; ++clip)
        packages.push_back(package(clip));
    auto const fresh = [&](std::string const& name) {
        std::string const path = folder + "/" + name;
        LumoDatabase::closeSharedDatabase();
        LumoDatabase::setDatabaseLocation(path);
        return &LumoDatabase::sharedDatabase();
    };

    // What a synchronisation sends, recorded on a catalogue of its own (the
    // expanded texts cost more than the statements).
    auto const synchronise = [&](LumoDatabase& database, std::vector<std::int64_t>& ids) {
        ids.clear();
        for (int s = 0; s < sources; ++s)
            ids.push_back(database.uniqueIDForDiscID("source-" + std::to_string(s), 2));
        auto const begun = Clock::now();
        for (int s = 0; s < sources; ++s) {
            database.beginExclusiveTransaction();
            for (int clip = s; clip < clips; clip += sources)
                addClip(database, ids[s], clip);
            database.commitTransaction();
        }
        return seconds(Clock::now() - begun);
    };
    std::vector<std::int64_t> discIDs;
    LumoDatabase* db = fresh("recorded.sqlite3");
    sqlite3_trace_v2(db->sqlite3Handle(), SQLITE_TRACE_STMT, trace, nullptr);
    // The source ids exist before the shell's script runs.
    for (int s = 0; s < sources; ++s)
        db->uniqueIDForDiscID("source-" + std::to_string(s), 2);
    recording = true;
    synchronise(*db, discIDs);
    recording = false;

    // One transaction per source.
    db = fresh("sync.sqlite3");
    double const syncTime = synchronise(*db, discIDs);

    // One transaction per clip.
    LumoDatabase* items = fresh("items.sqlite3");
    std::vector<std::int64_t> itemDiscIDs;
    for (int s = 0; s < sources; ++s)
        itemDiscIDs.push_back(items->uniqueIDForDiscID("source-" + std::to_string(s), 2));
    auto const start = Clock::now();
    for (int clip = 0; clip < clips; ++clip) {
        items->beginExclusiveTransaction();
        addClip(*items, itemDiscIDs[clip % sources], clip);
        items->commitTransaction();
    }
    double const itemTime = seconds(Clock::now() - start);

    // The shell: the same statements with literal values, one transaction.
    fresh("shell.sqlite3");
    for (int s = 0; s < sources; ++s)
        LumoDatabase::sharedDatabase().uniqueIDForDiscID("source-" + std::to_string(s), 2);
    LumoDatabase::closeSharedDatabase();
    std::string script = ".timer on\nbegin exclusive;\n";
    for (std::string const& line : sent)
        script += line + ";\n";
    script += "commit;\n";
    auto const shellBegun = Clock::now();
    std::vector<double> const statementTimes =
        benchRunTimes(benchSqliteShell(folder + "/shell.sqlite3", script, folder));
    double const shellProcess = seconds(Clock::now() - shellBegun);
    // The timer's real times step in milliseconds: their sum is right on
    // average over many statements.
    double shellTime = 0;
    for (double t : statementTimes)
        shellTime += t;

    std::printf("inserts: %d clips over %d sources, %zu statements\n", clips, sources, sent.size());
    std::printf("  per source:  %.3f s, %.0f clips/s\n", syncTime, clips / syncTime);
    std::printf("  per clip:    %.3f s, %.0f clips/s\n", itemTime, clips / itemTime);
    std::printf("  sqlite3:     %.3f s, %.0f clips/s (one transaction; ours per source %.2fx); the whole shell "
                "process with its script %.3f s (%.2fx)\n",
                shellTime, clips / shellTime, syncTime / shellTime, shellProcess, syncTime / shellProcess);

    // The searches, on the per-source catalogue.
    db = fresh("sync.sqlite3");
    struct Search {
        char const* name;
        std::string text;
        std::vector<std::string> filter;
        std::vector<std::int64_t> sources;
    };
    std::vector<Search> const searches = {
        {"one word", "harbour", {}, {}},
        {"two words", "harbour dawn", {}, {}},
        {"marker label", "_ShotMark1", {"CLIPMARKERS.LABEL"}, {}},
        {"source filter", "harbour", {}, {discIDs[0], discIDs[1]}},
    };
    std::printf("searches (median of 20):\n");
    for (Search const& search : searches) {
        std::vector<double> ours;
        std::size_t found = 0;
        for (int run = 0; run < 20; ++run) {
            auto const begun = Clock::now();
            LumoDatabaseRows const rows = db->mediaWithSearchString(search.text, search.filter, search.sources);
            ours.push_back(seconds(Clock::now() - begun));
            found = rows ? rows->size() : 0;
        }
        std::optional<LumoDatabase::Statement> const statement =
            LumoDatabase::searchStatement(search.text, search.filter, search.sources);
        std::string const commands = benchTimedStatementScript(*statement, 20);
        double const theirs = benchMedian(benchRunTimes(benchSqliteShell(folder + "/sync.sqlite3", commands, folder)));
        double const mine = benchMedian(ours);
        std::printf("  %-14s %5zu clips  ours %7.2f ms  sqlite3 %7.2f ms  (%.2fx)\n", search.name, found, mine * 1e3,
                    theirs * 1e3, mine / theirs);
    }
    LumoDatabase::closeSharedDatabase();
    std::filesystem::remove_all(folder);
    return 0;
}
