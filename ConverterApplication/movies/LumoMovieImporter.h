// A clip's movie at full resolution, the way any movie client gets one: the
// clip's import component (Kavim for MXF clips, Dovin for card clips) reads
// the clip's data reference into a new movie. The import here runs to its
// end within the call; the cache keeps, per clip UMID, the imported movie
// and any import still running, so that a clip shown again opens at once.
#pragma once

#include <map>
#include <memory>
#include <string>

class LumoMediaObject;
namespace QuickTime {
class QTMovie;
struct MovieRecord;
} // namespace QuickTime

// Posted when an import fails; user info "error": a dictionary with
// "domain" ("NSOSStatusErrorDomain"), "code" (-50) and
// "NSLocalizedDescription" (the reason).
inline constexpr char kLumoFullResMovieImportFailed[] = "kLumoFullResMovieImportFailed";

class LumoMovieImporter {
public:
    explicit LumoMovieImporter(std::shared_ptr<QuickTime::QTMovie> movie) : movie_(std::move(movie)) {}

    // Imports the clip's movie. A complete import is kept in the cache
    // under the clip's UMID. Failures are posted (object: null), never
    // raised; the answer is then null.
    static std::shared_ptr<LumoMovieImporter> movieImporterWithFile(LumoMediaObject& clip);
    // The imported movie, the caller's to dispose of. Raises "Can't find
    // Import component for file at <path>" and "Failed to import movie for
    // file at <path> (<status>)".
    static QuickTime::MovieRecord* importMovieFromFile(LumoMediaObject& clip);

    std::shared_ptr<QuickTime::QTMovie> const& movie() const { return movie_; }

private:
    std::shared_ptr<QuickTime::QTMovie> movie_;
};

// Per UMID, the imported movie and the running import, under one lock: the
// player asks from the main thread, proxy conversions from workers.
class LumoFullResMovieCache {
public:
    static std::shared_ptr<QuickTime::QTMovie> movieForUMID(std::string const& umid);
    // Null removes the entry.
    static void setMovie(std::shared_ptr<QuickTime::QTMovie> movie, std::string const& umid);
    static std::shared_ptr<LumoMovieImporter> importerForUMID(std::string const& umid);
    // Null removes the entry, which ends the import when nothing else holds
    // it.
    static void setImporter(std::shared_ptr<LumoMovieImporter> importer, std::string const& umid);
};
