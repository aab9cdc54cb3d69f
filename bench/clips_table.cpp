// The clips table over 10,000 clips of 20 sources with display metadata, in
// a 1,200 x 800 offscreen window: the default sort (source, clip number,
// file name with numbers by value) and the first screen of rows drawn, then
// the sorts by size, clip status and file name (numbers by value); beside
// each, GNU sort ordering a CSV of the same keys through a pipe.
//
//   clips_table [CLIPS] [SOURCES]
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"
#include "ConverterApplication/core/media/clips/LumoClipStatusTransformer.h"
#include "ConverterApplication/interface/tables/LumoFilesTableView.h"
#include "ConverterApplication/core/media/sources/LumoSingleFileSource.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

// Milliseconds since start as a double, so fractions survive for the ratios.
double clipsTableMilliseconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// GNU sort over the CSV through a pipe, in milliseconds.
double clipsTableGnuSort(std::string const& csv, std::string const& keys)
{
    // Fields are split at commas, and the sorted text is discarded so that no time goes into
    // showing it.
    std::string const command = "sort -t, " + keys + " > /dev/null";
    // The clock starts before popen, so the figure includes starting the shell and sort, feeding
    // the CSV and waiting in pclose until sort has ended. If the pipe cannot be opened the result
    // is -1, which shows as a negative ratio.
    auto const start = std::chrono::steady_clock::now();
    FILE* const pipe = ::popen(command.c_str(), "w");
    if (pipe == nullptr)
        return -1;
    std::fwrite(csv.data(), 1, csv.size(), pipe);
    ::pclose(pipe);
    return clipsTableMilliseconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int const count = argc > 1 ? std::atoi(argv[1]) : 10000;
    // At least one source is needed, because the clip number is taken modulo this count below;
    // text that is not a number gives 0 and so becomes 1.
    int const sourceCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    // The process id keeps runs at the same time in separate folders.
    std::string const home = std::filesystem::temp_directory_path() / ("skiffa-clips-table-bench-" +
                                                                       std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    LumoDatabase::setDatabaseLocation(home + "/Database.sqlite3");
    char const* const statuses[] = {"OK", "NG", "KEEP", ""};

    std::vector<std::shared_ptr<LumoSingleFileSource>> sources;
    for (int s = 0; s < sourceCount; ++s)
        sources.push_back(std::make_shared<LumoSingleFileSource>(home + "/Card " + std::to_string(s)));
    LumoFilesTableView::Controller controller;
    LumoFilesTableView::Controller::Objects clips;
    std::string byDefault, bySize, byStatus, byName;
    // Multiplying by the prime 7919 modulo the count visits each number once, unless the count is
    // a multiple of 7919. With 10,000 clips, i = 0, 1, 2, 3 gives 0, 7919, 5838, 3757.
    for (int i = 0; i < count; ++i) {
        // Names numbered out of order, so that the sorts have work to do.
        int const number = (i * 7919) % count;
        std::string const name = "Clip " + std::to_string(number);
        // The cast comes before the product, which passes the 32-bit range from number 20,506 on.
        // Number 7919 gives 829,348,951 bytes; the modulus first takes effect at number 47,743.
        std::int64_t const size = (static_cast<std::int64_t>(number) * 104729) % 5000000000LL;
        char const* const status = statuses[number % 4];
        auto clip = std::make_shared<LumoOmbraClipMedia>(home + "/" + name + ".MXF");
        clip->setDisplayPropertiesFromDictionary(
            Dictionary{{"MXFClipDisplayFilename", Value(name)},
                       {"MXFClipDisplaySize", Value(size)},
                       {"MXFClipStatusDisplayPackage", Value(Dictionary{{"display", Value(status)}})},
                       {"MXFClipDisplayFormat", Value("HD422")},
                       {"MXFClipDisplayDuration", Value("00:00:10:00")}},
            std::nullopt, false);
        clip->loadFromPersistentStoreAsync();
        LumoSingleFileSource& source = *sources[static_cast<std::size_t>(number % sourceCount)];
        // The qualified name calls the MXFFileSource version directly, whatever the derived source
        // may override.
        source.MXFFileSource::addClip(clip, std::nullopt, std::nullopt, false);
        clips.push_back(clip);
        std::string const sourceName = source.displayName();
        // Each CSV gets one line per clip in the order the clips are added, so sort starts from
        // the same disorder as the table. Here the second key, i, is unique, so the name never has
        // to decide.
        byDefault += sourceName + "," + std::to_string(i) + "," + name + "\n";
        bySize += std::to_string(size) + "\n";
        // The status goes in as its display order number, which lets sort compare plain numbers.
        byStatus += std::to_string(LumoClipStatusTransformer::displayOrderForStatus(std::string(status))) + "\n";
        byName += name + "\n";
    }
    controller.setContent(clips);

    Foundation::UserDefaults defaults("ClipsTableBench", home);
    LumoFilesTableView table;
    table.resize(1200, 800);
    // The span takes in attaching, showing and painting. repaint draws the viewport at once, and
    // processEvents then handles what showing the window has queued, so that work is counted too.
    auto start = std::chrono::steady_clock::now();
    table.attach(controller, defaults, LumoColumnArrangement{});
    table.show();
    table.viewport()->repaint();
    QApplication::processEvents();
    double const shown = clipsTableMilliseconds(start);
    std::printf("clips_table: %d clips over %d sources in a 1200 x 800 window\n", count, sourceCount);
    // Source as text, clip number by value, then the name in version order, where Clip 9 comes
    // before Clip 10.
    double const gnuDefault = clipsTableGnuSort(byDefault, "-k1,1 -k2,2n -k3,3V");
    std::printf("  default sort and first screen  %8.1f ms   GNU sort %8.1f ms   ratio %.2f\n", shown, gnuDefault,
                shown / gnuDefault);
    struct Resort {
        char const* column;
        // Points at the strings built above, which must stay alive and unchanged while the loop
        // runs.
        std::string const* csv;
        char const* keys;
    };
    Resort const resorts[] = {{"filesize", &bySize, "-k1,1n"},
                              {"clipstatus", &byStatus, "-k1,1n"},
                              {"filename", &byName, "-k1,1V"}};
    for (Resort const& resort : resorts) {
        // Each re-sort starts from the order the one before it left. The table's time includes
        // redrawing, while sort's includes starting a process, so the ratio compares whole jobs
        // and not bare comparisons.
        start = std::chrono::steady_clock::now();
        table.sortByColumn(resort.column, true);
        table.viewport()->repaint();
        QApplication::processEvents();
        double const took = clipsTableMilliseconds(start);
        double const gnu = clipsTableGnuSort(*resort.csv, resort.keys);
        std::printf("  re-sort by %-10s             %8.1f ms   GNU sort %8.1f ms   ratio %.2f\n", resort.column, took,
                    gnu, took / gnu);
    }
    // Detached while the controller and the defaults it was attached to still exist, and before
    // the folder is removed.
    table.detach();
    std::filesystem::remove_all(home);
    return 0;
}
