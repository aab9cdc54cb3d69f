/*
 * Imports a clip's media into a new movie and keeps complete movies in a process-wide cache keyed
 * by UMID. Both entry points go through importClipInto, which raises on failure:
 * importMovieFromFile lets the exception pass, while movieImporterWithFile turns it into a
 * notification and a null answer. Neither looks in the cache first, so a caller that can reuse a
 * movie asks movieForUMID before importing. One mutex guards both cache maps and is held only
 * within each accessor.
 */
#include "ConverterApplication/movies/LumoMovieImporter.h"

#include "ConverterApplication/clips/LumoMediaObject.h"
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"
#include "Foundation/Exception.h"
#include "Foundation/NotificationCenter.h"
#include "QuickTime/Environment.h"
#include "QuickTime/Kit.h"
#include "QuickTime/MovieImport.h"

#include <mutex>
#include <utility>

namespace {

// Movie import flags: make the tracks; of the result: the movie is complete.
constexpr long importCreatesTracks = 1;
constexpr long importIsComplete = 64;

std::string importedClipPath(LumoMediaObject const& clip)
{
    return clip.pathNoValidate().value_or("(null)");
}

// The import into the movie; raises the system's texts.
long importClipInto(LumoMediaObject& clip, QuickTime::Movie movie)
{
    std::shared_ptr<DataHandlers::LumoQuickTimeComponent> const component = clip.importComponent();
    if (!component || component->component() == nullptr)
        Foundation::throwString("Can't find Import component for file at " + importedClipPath(clip));
    // Held in a local so that the data reference stays alive until the import returns. A clip
    // without one gets paramErr and so fails with the same text as a refused import.
    std::shared_ptr<QuickTime::QTDataReference> const reference = clip.dataReference();
    long resultFlags = 0;
    QuickTime::ComponentResult const status =
        reference ? QuickTime::MovieImportDataRef(component->component(), reference->dataRef(),
                                       QuickTime::OSTypeFromString(reference->dataRefType()), movie, nullptr, nullptr, 0,
                                       nullptr, importCreatesTracks, &resultFlags)
                  : QuickTime::ComponentResult{QuickTime::paramErr};
    if (status != QuickTime::noErr)
        Foundation::throwString("Failed to import movie for file at " + importedClipPath(clip) + " (" +
                                std::to_string(status) + ")");
    return resultFlags;
}

struct FullResEntries {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<QuickTime::QTMovie>> movies;
    std::map<std::string, std::shared_ptr<LumoMovieImporter>> importers;
};

FullResEntries& fullResEntries()
{
    // Built on the first call, and only once even when threads race to it, so the lock exists
    // before anyone takes it.
    static FullResEntries shared;
    return shared;
}

} // namespace

std::shared_ptr<LumoMovieImporter> LumoMovieImporter::movieImporterWithFile(LumoMediaObject& clip)
{
    try {
        QuickTime::Movie const movie = QuickTime::NewMovie(0);
        std::shared_ptr<QuickTime::QTMovie> wrapper = QuickTime::QTMovie::movieWithQuickTimeMovie(movie, true, false, nullptr);
        if (!wrapper) {
            QuickTime::DisposeMovie(movie);
            Foundation::throwString("Failed to import movie for file at " + importedClipPath(clip) + " (" +
                                    std::to_string(QuickTime::GetMoviesError()) + ")");
        }
        long const flags = importClipInto(clip, movie);
        auto importer = std::make_shared<LumoMovieImporter>(std::move(wrapper));
        // Flags of 65 (64 + 1) pass this test and 1 alone does not: a movie not yet complete is
        // handed to the caller but not cached. A missing or empty UMID also skips the cache, since
        // such clips would all share one key.
        if ((flags & importIsComplete) != 0)
            if (std::optional<std::string> const umid = clip.umidString(); umid && !umid->empty())
                LumoFullResMovieCache::setMovie(importer->movie(), *umid);
        return importer;
    } catch (std::exception const& failure) {
        // The code is -50 whatever went wrong; the import's own status appears only inside the
        // description text.
        Foundation::Dictionary error{{"domain", Foundation::Value("NSOSStatusErrorDomain")},
                                     {"code", Foundation::Value(std::int64_t{-50})},
                                     {"NSLocalizedDescription", Foundation::Value(std::string(failure.what()))}};
        Foundation::NotificationCenter::defaultCenter().post(kLumoFullResMovieImportFailed, nullptr,
                                                             {{"error", Foundation::Value(std::move(error))}});
        return nullptr;
    }
}

QuickTime::Movie LumoMovieImporter::importMovieFromFile(LumoMediaObject& clip)
{
    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    try {
        importClipInto(clip, movie);
    } catch (...) {
        // Nothing owns the bare movie until it is returned, so a failed import disposes of it
        // before the exception goes on.
        QuickTime::DisposeMovie(movie);
        throw;
    }
    return movie;
}

std::shared_ptr<QuickTime::QTMovie> LumoFullResMovieCache::movieForUMID(std::string const& umid)
{
    // The shared pointer is copied under the lock, so the movie stays alive for the caller even if
    // another thread removes the entry right after.
    std::lock_guard lock(fullResEntries().lock);
    auto const found = fullResEntries().movies.find(umid);
    return found == fullResEntries().movies.end() ? nullptr : found->second;
}

void LumoFullResMovieCache::setMovie(std::shared_ptr<QuickTime::QTMovie> movie, std::string const& umid)
{
    // Declared before the guard: locals are destroyed in reverse order, so a removed movie goes
    // after the mutex is released.
    std::shared_ptr<QuickTime::QTMovie> dropped;
    std::lock_guard lock(fullResEntries().lock);
    if (movie) {
        fullResEntries().movies[umid] = std::move(movie);
    } else if (auto const found = fullResEntries().movies.find(umid); found != fullResEntries().movies.end()) {
        // Released after the lock: disposing of a movie may take a while.
        dropped = std::move(found->second);
        fullResEntries().movies.erase(found);
    }
}

std::shared_ptr<LumoMovieImporter> LumoFullResMovieCache::importerForUMID(std::string const& umid)
{
    std::lock_guard lock(fullResEntries().lock);
    auto const found = fullResEntries().importers.find(umid);
    return found == fullResEntries().importers.end() ? nullptr : found->second;
}

void LumoFullResMovieCache::setImporter(std::shared_ptr<LumoMovieImporter> importer, std::string const& umid)
{
    std::shared_ptr<LumoMovieImporter> dropped;
    std::lock_guard lock(fullResEntries().lock);
    if (importer) {
        // The exchange moves a replaced importer into dropped, so it too is released after the
        // lock; for a new UMID there is nothing to drop.
        dropped = std::exchange(fullResEntries().importers[umid], std::move(importer));
    } else if (auto const found = fullResEntries().importers.find(umid); found != fullResEntries().importers.end()) {
        dropped = std::move(found->second);
        fullResEntries().importers.erase(found);
    }
}
