// Listing clips from the catalogue as an offline source does, beside the
// sqlite3 shell selecting the same rows and archives.
//
//   clips D10CLIP [clips]        (1000 clips unless told)
//   clips --offline-folders DATABASE ROOT D10CLIP SOURCES CLIPS
//
// The second form only makes a catalogue: the clips shared out among folder
// sources under ROOT whose folders do not exist (bench/startup's).
//
// The bench makes a catalogue of clips that each carry the metadata package
// of the given D-10 clip (under a UMID of their own), their searchable
// columns and two markers, saved as the source's timer saves them. A new
// process then restores them as a source whose medium is absent does: the
// source's clip rows with their UMIDs and metadata records read at once
// (offlineMediaForDiscID), a clip per row with its relative path, media id,
// UMID and record, and reads every displayName and displayDuration (from
// the display properties the record gave). The baseline is the
// shell running one select of the same rows with their archives (.timer on,
// output discarded), run in turn with the listing in paired rounds
// (BENCH_ROUNDS, 7 unless told): the medians of the times and of the
// rounds' ratios are given.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/clips/MXFFileMetadata.h"
#include "ConverterApplication/core/media/sources/LumoSingleFileSource.h"
#include "bench/SqliteShellTiming.h"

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

std::string umidOf(int clip)
{
    char umid[80];
    std::snprintf(umid, sizeof umid, "060a2b340101010501010d4313000000%032x", clip + 1);
    return umid;
}

// `count` clips from the `first`th UMID on, in a source at the root.
std::int64_t make(std::string const& d10, std::string const& root, int count, int first = 0)
{
    LumoMetadataPackage const package = MXFFileMetadata::fetchMetadataForPath(d10);
    LumoSingleFileSource source(root);
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    source.setPersistentSourceID(db.uniqueIDForDiscID(root, 2));
    for (int batch = first; batch < first + count; batch += 100) {
        db.beginExclusiveTransaction();
        for (int i = batch; i < std::min(first + count, batch + 100); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/C%04d.MXF", i);
            auto const clip = std::make_shared<LumoMediaObject>(root + name);
            source.addClip(clip);
            LumoMetadataPackage own = package;
            (*own.mxfMetadata)["MaterialPackageUID"] = Value(umidOf(i));
            clip->mergeMetadataPackage(own);
            clip->setPersistentMediaID(db.createMediaInfoWithPath(std::string(name), umidOf(i), "",
                                                                  source.persistentSourceID(), 0));
            clip->displayMetadata().setValue(Value("Harbour take " + std::to_string(i)), "clipTitle");
            clip->displayMetadata().setValue(Value("A. Operator"), "clipCreator");
            clip->savePropertiesToDatabaseUsingTransaction(false);
            clip->savePropertiesToDatabaseUsingTransaction(false);
            db.setMarkers({Dictionary{{"FRAMECOUNT", Value(10)}, {"STATUS", Value(3)}, {"LABEL", Value("Shot")}},
                           Dictionary{{"FRAMECOUNT", Value(20)}, {"STATUS", Value(2)}, {"LABEL", Value("Take")}}},
                          umidOf(i), false);
        }
        db.commitTransaction();
    }
    return source.persistentSourceID();
}

// A catalogue of folder sources whose folders are gone (offline), the clips
// shared out among them, as the program restores it at start-up.
int makeOfflineFolders(std::string const& database, std::string const& root, std::string const& d10, int sources,
                       int clips)
{
    LumoDatabase::setDatabaseLocation(database);
    for (int source = 0; source < sources; ++source) {
        std::string const folder = root + "/Folder " + std::to_string(source + 1);
        int const first = clips * source / sources;
        std::int64_t const id = make(d10, folder, clips * (source + 1) / sources - first, first);
        LumoDatabase& db = LumoDatabase::sharedDatabase();
        db.addDiscInfoUniqueID(id);
        db.setDiscInfo("Folder " + std::to_string(source + 1), std::nullopt, folder, std::nullopt, 0, id);
    }
    LumoDatabase::closeSharedDatabase();
    return 0;
}

// One restore and listing of every clip; prints its seconds.
int list(std::string const& root)
{
    Clock::time_point const start = Clock::now();
    LumoSingleFileSource source(root);
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    source.setPersistentSourceID(db.uniqueIDForDiscID(root, 2));
    std::vector<LumoDatabase::OfflineMedia> restored = db.offlineMediaForDiscID(source.persistentSourceID(), true);
    std::vector<std::shared_ptr<LumoMediaObject>> clips;
    clips.reserve(restored.size());
    std::size_t characters = 0;
    for (LumoDatabase::OfflineMedia& media : restored) {
        LumoDatabaseRow const& row = media.mediaInfo;
        std::string const relative = Foundation::valueForKey(row, "PATH").as<std::string>();
        auto const clip = std::make_shared<LumoMediaObject>(root + relative);
        clip->setSource(&source);
        clip->setRelativePath(relative);
        clip->setPersistentMediaID(Foundation::valueForKey(row, "ID").integerValue());
        clip->populateFromOfflineCache(Foundation::valueForKey(row, "UMIDID").integerValue(), media.umid);
        if (media.metadata)
            clip->setMetadataFromPersistentStore(std::move(*media.metadata));
        clips.push_back(clip);
    }
    for (std::shared_ptr<LumoMediaObject> const& clip : clips)
        characters += clip->displayName().size() + clip->displayDuration().value_or("").size();
    double const seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%zu %zu %.6f\n", clips.size(), characters, seconds);
    // The process ends here: the catalogue is closed as before, and the
    // clips and rows are left to the end of the process rather than dropped
    // one by one (a tenth of a 10,000-clip process's time went to that).
    LumoDatabase::closeSharedDatabase();
    new std::vector<std::shared_ptr<LumoMediaObject>>(std::move(clips));
    new std::vector<LumoDatabase::OfflineMedia>(std::move(restored));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 7 && std::string(argv[1]) == "--offline-folders")
        return makeOfflineFolders(argv[2], argv[3], argv[4], std::atoi(argv[5]), std::atoi(argv[6]));
    if (argc == 4 && std::string(argv[1]) == "--list") {
        LumoDatabase::setDatabaseLocation(argv[2]);
        return list(argv[3]);
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: clips D10CLIP [clips]\n");
        return 2;
    }
    int const count = argc == 3 ? std::atoi(argv[2]) : 1000;
    std::string const folder = std::filesystem::temp_directory_path() / ("skiffa-bench-clips-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder + "/media");
    // The settings, cache and catalogue of the bench's own.
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    std::string const database = folder + "/Database.sqlite3";
    LumoDatabase::setDatabaseLocation(database);
    make(argv[1], folder + "/media", count);
    LumoDatabase::closeSharedDatabase();

    std::ofstream(folder + "/select.sql")
        << ".output /dev/null\n.timer on\n"
           "select MEDIAINFO.ID, MEDIAINFO.PATH, MEDIAID.UMID, METADATA.METADATAARCHIVE, CLIPMETADATA.* from "
           "MEDIAINFO join MEDIAID on MEDIAID.ID = MEDIAINFO.UMIDID join METADATA on METADATA.ID = MEDIAINFO.UMIDID "
           "join CLIPMETADATA on CLIPMETADATA.UMIDID = MEDIAINFO.UMIDID where MEDIAINFO.DISCID = 1;\n";
    // Paired rounds: the listing and the shell in turn meet the same load,
    // and the median of the rounds' own ratios keeps what the load does not
    // change.
    char const* const asked = std::getenv("BENCH_ROUNDS");
    int const rounds = std::max(1, asked ? std::atoi(asked) : 7);
    std::vector<double> listings, shells, ratios;
    std::size_t listed = 0;
    for (int round = 0; round < rounds; ++round) {
        std::istringstream answer(benchCommandOutput("'/proc/" + std::to_string(getpid()) + "/exe' --list '" + database +
                                                     "' '" + folder + "/media'"));
        double seconds = 0;
        std::size_t characters = 0;
        answer >> listed >> characters >> seconds;
        std::string const output =
            benchCommandOutput("sqlite3 -batch '" + database + "' < '" + folder + "/select.sql' 2>&1");
        std::size_t const at = output.find("Run Time: real ");
        // The shell's timer counts whole milliseconds.
        double const shell = at != std::string::npos ? std::max(1e-3, std::atof(output.c_str() + at + 15)) : 0;
        listings.push_back(seconds);
        shells.push_back(shell);
        if (shell > 0)
            ratios.push_back(seconds / shell);
    }
    double const listing = benchMedian(listings);
    double const ratio = benchMedian(ratios);
    std::printf("clips: %zu clips restored from the catalogue and listed (displayName, displayDuration) in %.1f ms, "
                "%.3f ms per clip; sqlite3 selecting the same rows and archives %.1f ms (medians of %d paired rounds); "
                "ratio %.1fx (goal <= 5x: %s)\n",
                listed, listing * 1e3, listing * 1e3 / double(std::max<std::size_t>(listed, 1)),
                benchMedian(shells) * 1e3, rounds, ratio, ratio <= 5 ? "met" : "not met");
    std::filesystem::remove_all(folder);
    return listed == std::size_t(count) ? 0 : 1;
}
