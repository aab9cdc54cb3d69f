// A clip's movie at full resolution, the way any movie client gets one: the
// clip's import component (Kavim for MXF clips, Dovin for card clips) reads
// the clip's data reference into a new movie, after the data handler that
// reference needs is registered (Discvalve for clip files on disc
// file-system volumes, Zentvalve for virtual clips). Full-screen imports run
// on the main thread and are idled there every 0.5 s, so that the movie
// plays while it grows; the cache keeps, per clip UMID, the import still
// running and, once complete, a reference movie in the scratch folder, so
// that a clip shown again opens at once.
#pragma once

#include "QuickTime/Kit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class LumoMediaObject;
namespace DataHandlers {
class LumoQuickTimeComponent;
}

// Posted when an import fails. Object: the LumoMovieImporter class
// (&kLumoFullResMovieImportFailed) when the import could not start, the
// importing movie when an idle failed. Payload: the Foundation::Error
// (domain "OSStatus"); user info "error": the same as a dictionary with
// "domain", "code" and "NSLocalizedDescription".
inline constexpr char kLumoFullResMovieImportFailed[] = "kLumoFullResMovieImportFailed";
inline constexpr char kLumoOSStatusErrorDomain[] = "OSStatus";

// The movie an import fills in while the main loop idles its importer.
class LumoImportingMovie : public QuickTime::QTMovie {
public:
    using Component = std::shared_ptr<DataHandlers::LumoQuickTimeComponent>;

    // A new, empty movie that allows idled imports; null when none can be
    // made.
    static std::shared_ptr<LumoImportingMovie> movieWithImporter(Component importer, std::string umid);
    LumoImportingMovie(QuickTime::Movie movie, Component importer, std::string umid);
    ~LumoImportingMovie();

    // The repeating 0.5 s main-loop timer that runs idleImporter. The movie
    // takes the importer's load state at once: a new movie counts as
    // complete, and one still to be idled must not.
    void startIdling();
    void stopIdling();
    bool isIdling() const { return timer_.has_value(); }
    // One idle of the importer: the load state taken over, the cache file
    // written when complete, the entry dropped when done, a failure posted.
    void idleImporter();
    // Closes the component instance.
    void closeImporter();
    void stopImporting();

    // Null once the import has ended.
    Component const& importer() const { return importer_; }
    std::string const& umid() const { return umid_; }

private:
    // The importer's load state, or `otherwise` when it gives none.
    void takeImporterLoadState(long otherwise);

    Component importer_;
    std::string umid_;
    std::optional<std::uint64_t> timer_;
};

class LumoMovieImporter {
public:
    explicit LumoMovieImporter(std::shared_ptr<LumoImportingMovie> movie) : movie_(std::move(movie)) {}
    // Stops the movie's import.
    ~LumoMovieImporter();
    LumoMovieImporter(LumoMovieImporter const&) = delete;
    LumoMovieImporter& operator=(LumoMovieImporter const&) = delete;

    // Registers the data handler the clip's data reference needs. Raises
    // "Can't find Discvalve component", "Can't find Zentvalve component" or
    // "Unsupported data reference <type>".
    static void prepareForFile(LumoMediaObject& clip);
    // Starts an idled import on the main thread. One that needs idles is
    // kept under the clip's UMID until it is complete; one complete at once
    // is written to the cache. Failures are posted, never raised; the answer
    // is null when the import could not start.
    static std::shared_ptr<LumoMovieImporter> movieImporterWithFile(LumoMediaObject& clip);
    // The clip's import component with its data handler registered, from
    // any thread: the lookup and the registration run on the main thread
    // and the caller waits; what they raise is raised in the caller. Null
    // for no clip or no component.
    static std::shared_ptr<DataHandlers::LumoQuickTimeComponent> prepareImporterForClip(LumoMediaObject* clip);
    // The imported movie, the caller's to dispose of; from any thread (the
    // import runs on the caller's). Raises "Can't find Import component for
    // file at <path>", "Failed to import movie for file at <path>
    // (<status>)" and what prepareForFile raises, disposing of the movie.
    static QuickTime::MovieRecord* importMovieFromFile(LumoMediaObject& clip);

    // How data handlers are registered by name; by default the components
    // folder's (LumoQuickTimeComponent::loadComponent). Null restores it.
    using ComponentLoader = std::function<bool(std::string const& name)>;
    static void setComponentLoader(ComponentLoader loader);

    std::shared_ptr<LumoImportingMovie> const& movie() const { return movie_; }

private:
    std::shared_ptr<LumoImportingMovie> movie_;
};

// Per UMID, the running import (main thread; a lock all the same, as
// proxy conversions ask from workers) and the complete movie's file in the
// scratch folder.
class LumoFullResMovieCache {
public:
    // The scratch folder; none when it cannot be made.
    static std::optional<std::string> cacheLocation();
    // "<scratch folder>/FullRes-<UMID>.mov".
    static std::optional<std::string> cachePathForUMID(std::string const& umid);
    // The cached movie, its references left unresolved; null without a file.
    // A file that holds no readable movie is deleted.
    static std::shared_ptr<QuickTime::QTMovie> movieForUMID(std::string const& umid);
    // Writes the movie's references (not its media) beside the cache file
    // and renames it into place; a failed write is logged and leaves no
    // file. Null only deletes the file.
    static void setMovie(std::shared_ptr<QuickTime::QTMovie> const& movie, std::string const& umid);
    static std::shared_ptr<LumoMovieImporter> importerForUMID(std::string const& umid);
    // Null removes the entry, which ends the import when nothing else holds
    // it.
    static void setImporter(std::shared_ptr<LumoMovieImporter> importer, std::string const& umid);
};
