// Reference movies that fill while their client keeps running. The import
// call only opens the file and puts a placeholder track (the "Loading.qtz"
// composition over the whole clip) and the timecode track into the movie;
// the file's index is read on a detached thread of the maker's own, and
// the client's idles move what the thread found into the movie until it is
// complete. The thread never calls the movie layer.
//
// The incremental maker builds sample records per index entry on the
// thread and adds at most one batch per track in each idle; the one-hit
// maker only reads the index on the thread and adds the whole movie in the
// first idle after that. Failures on the thread surface at the next idle.
#pragma once

#include "ConverterLibrary/IndexMovieMaker.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

// What an idle answers: a status, and movieImportResultNeedIdles while the
// import goes on or movieImportResultComplete once it has completed or
// failed.
struct IdleAnswer {
    long error = 0;
    long outFlags = 0;
};

class IdlingIndexMovieMaker : public IndexMovieMaker, public std::enable_shared_from_this<IdlingIndexMovieMaker> {
public:
    using IndexMovieMaker::IndexMovieMaker;

    // The composition shown while a movie loads, a resource of the import
    // component that the component names when it is loaded. Without one (or
    // when the file is not there) imports get no placeholder track.
    static void setLoadingComposition(std::optional<std::string> path);
    static std::optional<std::string> loadingComposition();

    // Begins reading the index on a thread that holds the maker until it
    // ends.
    virtual void start();
    virtual IdleAnswer idle();
    long loadState() const { return loadState_.load(); }
    QuickTime::TimeValue maxLoadedTime() const;
    bool processingFinished() const { return processingFinished_.load(); }

    void addPlaceholderTrack();
    // Once the movie is complete the placeholder goes: the movie then has
    // the tracks of one made at once, and no data track that refers to a
    // resource of the component. After a failure it stays.
    virtual void removePlaceholderTrack();
    QuickTime::Track placeholderTrack() const { return placeholderTrack_; }

    // The body of the incremental reader thread, and its record builder.
    void processIndexOnThread();
    void processIndexTable();

protected:
    void prepareInternal() override;
    // Runs a thread routine on a detached thread that holds the maker; a
    // failure is kept for the next idle.
    void detachReader(void (IdlingIndexMovieMaker::*routine)());
    void runOnThread(void (IdlingIndexMovieMaker::*routine)());
    // After a failure in an idle: the picture and sound tracks go, the
    // placeholder and timecode tracks stay.
    IdleAnswer failed(std::exception_ptr failure);
    void raiseThreadFailure() const;

    std::atomic<long> loadState_{-1};
    std::atomic<bool> processingFinished_{false};
    std::atomic<int> errorStatus_{0};
};

class OneHitIdlingIndexMovieMaker : public IdlingIndexMovieMaker {
public:
    using IdlingIndexMovieMaker::IdlingIndexMovieMaker;

    void start() override;
    IdleAnswer idle() override;
    void readIndexOnThread();

protected:
    void prepareInternal() override;
};

namespace MovieMakerFactory {

// A one-hit idling maker with idle, a maker that builds at once without.
std::shared_ptr<IndexMovieMaker> movieMakerForDataReference(
    std::shared_ptr<QuickTime::QTDataReference> dataReference, QuickTime::Movie movie, bool idle);
std::shared_ptr<IndexMovieMaker> movieMakerForFile(std::string const& path, QuickTime::Movie movie, bool idle,
                                                   bool zENT);

} // namespace MovieMakerFactory
