// The clip search from the text set to the found clips shown, over a
// catalogue of offline sources (shown, so that nothing touches media),
// beside the sqlite3 shell running the same statement with the same bound
// values.
//
//   search_filter [clips [sources]]     (10000 clips over 20 sources unless told)
//
// Every clip has a title, a creator, a comment, a file name and two marks;
// "harbour" is in the title of every tenth clip, "dawn" beside it in every
// two-hundredth, and the mark "goal" on every hundredth. Each search is
// timed 20 times from setSearchString through the run to displayClips (the
// first run, which lists the sources' clips from the catalogue, apart); the
// medians are printed with the shell's and the ratio.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/shell/LumoSearchCategory.h"
#include "ConverterApplication/TestSupport/ListedSourcesServices.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "bench/SqliteShellTiming.h"
#include "Platform/AppKit/Menu.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using Foundation::Dictionary;
using Foundation::Value;
using Clock = std::chrono::steady_clock;

namespace {

void searchBenchAddClip(LumoDatabase& db, std::int64_t discID, int clip)
{
    char umid[80];
    std::snprintf(umid, sizeof umid, "060a2b340101010501010d43130000%08x", clip);
    std::string title = "take " + std::to_string(clip);
    if (clip % 10 == 0)
        title += " harbour";
    if (clip % 200 == 0)
        title += " dawn";
    char name[32];
    std::snprintf(name, sizeof name, "C%d.MXF", clip);
    std::string const file = name;
    db.createMediaInfoWithPath("/Clip/" + file, umid, "", discID, 0);
    db.setMediaMetadata(Value(Dictionary{{"MXFMetadata", Value(Dictionary{{"Field0", Value(std::to_string(clip))}})}}),
                        {{"FILENAME", Value(file)},
                         {"TITLE", Value(title)},
                         {"CREATOR", Value("camera " + std::to_string(clip % 7))},
                         {"COMMENT", Value("scene " + std::to_string(clip % 13))},
                         {"STATUS", Value("ok")}},
                        umid, false);
    db.setMarkers({{{"FRAMECOUNT", Value(10)}, {"STATUS", Value(3)}, {"LABEL", Value("_ShotMark1")}},
                   {{"FRAMECOUNT", Value(200)}, {"STATUS", Value(3)},
                    {"LABEL", Value(clip % 100 == 0 ? "goal" : "shot")}}},
                  umid, false);
}

double searchBenchMilliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    int const clips = argc > 1 ? std::atoi(argv[1]) : 10000;
    int const sourceCount = argc > 2 ? std::atoi(argv[2]) : 20;
    if (clips <= 0 || sourceCount <= 0) {
        std::fprintf(stderr, "usage: search_filter [clips [sources]]\n");
        return 2;
    }
    std::string const folder =
        std::filesystem::temp_directory_path() / ("search-filter-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string const catalogue = folder + "/search.sqlite3";
    LumoDatabase::setDatabaseLocation(catalogue);
    LumoDatabase& db = LumoDatabase::sharedDatabase();

    ListedSourcesServices services;
    for (int s = 0; s < sourceCount; ++s) {
        std::int64_t const disc = db.uniqueIDForDiscID("source-" + std::to_string(s), 2);
        db.setDiscName("Source " + std::to_string(s), disc);
        db.beginExclusiveTransaction();
        for (int clip = s; clip < clips; clip += sourceCount)
            searchBenchAddClip(db, disc, clip);
        db.commitTransaction();
        auto const source =
            std::make_shared<MXFFileSource>("Source " + std::to_string(s), folder + "/missing-" + std::to_string(s));
        source->setPersistentSourceID(disc);
        services.sources.push_back(source);
    }

    LumoSearchCategory search(services);
    search.setColumnTitlesLocator([] { return std::string(SEARCH_FILTER_COLUMNS); });
    search.initializeSearchMenu();
    struct Case {
        char const* name;
        std::string text;
        // The field ticked in the menu; none for all of them.
        std::optional<std::string> field;
    };
    std::vector<Case> const cases = {
        {"one word", "harbour", std::nullopt},
        {"two words", "harbour dawn", std::nullopt},
        {"marker label", "goal", "CLIPMARKERS.LABEL"},
    };
    std::printf("search filter: %d clips over %d sources (median of 20, from setSearchString to displayClips)\n", clips,
                sourceCount);
    for (Case const& c : cases) {
        search.searchFieldFilterAction(*search.searchMenu()->itemWithTag(LumoSearchCategory::AllItemTag));
        if (c.field)
            for (std::shared_ptr<AppKit::MenuItem> const& item : search.searchMenu()->items())
                if (!item->separator && search.titleForSearchColumn(*c.field) == item->title)
                    search.searchFieldFilterAction(*item);
        std::vector<std::string> const filter = search.mapSearchFilterToColumns();
        std::vector<double> times;
        double first = 0;
        for (int run = 0; run < 21; ++run) {
            search.setSearchString(std::nullopt);
            auto const begun = Clock::now();
            search.setSearchString(c.text);
            search.refreshSearchNow();
            double const took = searchBenchMilliseconds(services.shownAt - begun);
            if (run == 0)
                first = took;
            else
                times.push_back(took);
        }
        std::optional<LumoDatabase::Statement> const statement = LumoDatabase::searchStatement(c.text, filter, {});
        std::vector<double> const shellTimes =
            benchRunTimes(benchSqliteShell(catalogue, benchTimedStatementScript(*statement, 20), folder));
        double const ours = benchMedian(times);
        double const theirs = benchMedian(shellTimes) * 1e3;
        std::printf("  %-13s %5zu clips  ours %7.2f ms (first %7.2f ms)  sqlite3 %7.2f ms  (%.2fx)\n", c.name,
                    services.shown.size(), ours, first, theirs, theirs > 0 ? ours / theirs : 0.0);
    }
    LumoDatabase::closeSharedDatabase();
    std::filesystem::remove_all(folder);
    return 0;
}
