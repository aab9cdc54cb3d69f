// The importer behind each instance of the MXF movie import component. An
// import with idling allowed starts a one-hit idling maker and lets the
// client's idles bring the movie in while the file's index is read on the
// maker's thread; otherwise the whole reference movie is built at once.
// While an idling import runs, the movie's changed action fires at most
// once a second.
#pragma once

#include "ConverterLibrary/IdlingIndexMovieMaker.h"
#include "ConverterLibrary/ImportComponent/MovieImporter.h"

#include <chrono>
#include <functional>
#include <memory>

class Kavimer : public MovieImporter {
public:
    using Clock = std::chrono::steady_clock;

    explicit Kavimer(std::function<Clock::time_point()> clock = &Clock::now);
    ~Kavimer() override;
    Kavimer(Kavimer const&) = delete;
    Kavimer& operator=(Kavimer const&) = delete;

    long getMaxLoadedTime(QuickTime::TimeValue* time) override;
    long getLoadState(long* loadState) override;
    long setIdleManager(QuickTime::IdleManager im) override;
    long idleWithFlags(long inFlags, long* outFlags) override;
    // 'alis' and "zENT" references only.
    long importDataReference(std::shared_ptr<QuickTime::QTDataReference> dataReference, QuickTime::Movie movie,
                             long inFlags, long* outFlags) override;
    long validate(std::optional<std::string> const& path, QuickTime::Boolean* valid) override;

    long importFile(std::string const& path, QuickTime::Movie movie, long inFlags, long* outFlags);
    long importDataReference(QuickTime::Handle dataRef, QuickTime::OSType dataRefType, QuickTime::Movie movie,
                             long inFlags, long* outFlags);

    std::shared_ptr<IdlingIndexMovieMaker> const& movieMaker() const { return movieMaker_; }

private:
    std::function<Clock::time_point()> clock_;
    QuickTime::IdleManager im_ = nullptr;
    std::shared_ptr<IdlingIndexMovieMaker> movieMaker_;
    Clock::time_point lastUpdate_;
    QuickTime::Movie movie_ = nullptr;
};

// Fires the movie's changed action (the wired action a movie's observers
// hear).
void ExecuteMovieChangedAction(QuickTime::Movie movie);

struct KavimerFactory {
    static std::shared_ptr<MovieImporter> createMovieImporter();
    static char const* handlerName() { return "Kavimer"; }
    static long handlerVersion() { return 0x00010001; }
};
