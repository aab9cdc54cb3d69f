/*
 * Runs an import from a data reference into a movie and answers the client's questions while it is
 * under way. The file and handle entry points turn their argument into a shared QTDataReference
 * and end in the same importDataReference. That call either builds everything before it returns or
 * starts a maker and asks for idles, which idleWithFlags then passes on. Only the idling way sets
 * movieMaker_ and movie_; without them an idle gets paramErr and the load queries answer 0.
 */
#include "QuickTimeImportComponent/Kavimer.h"

#include "Foundation/Exception.h"
#include "QuickTime/MovieImport.h"
#include "QuickTime/WiredActions.h"

using namespace QuickTime;

void ExecuteMovieChangedAction(Movie movie)
{
    QTAtomContainer actions = nullptr;
    if (QTNewAtomContainer(&actions) != noErr || actions == nullptr)
        return;
    // Written out high byte first, the order atom data uses, whatever the host's own order is.
    std::uint8_t const changed[4] = {static_cast<std::uint8_t>(kActionMovieChanged >> 24),
                                     static_cast<std::uint8_t>(kActionMovieChanged >> 16),
                                     static_cast<std::uint8_t>(kActionMovieChanged >> 8),
                                     static_cast<std::uint8_t>(kActionMovieChanged)};
    QTAtom action = 0;
    // The second insertion needs the parent atom the first one returns in action, so the order
    // matters. If either fails nothing is executed, and the container is still disposed of.
    if (QTInsertChild(actions, kParentAtomIsContainer, kAction, 1, 0, 0, nullptr, &action) == noErr &&
        QTInsertChild(actions, action, kWhichAction, 1, 0, sizeof changed, changed, nullptr) == noErr)
        MovieExecuteWiredActions(movie, 0, actions);
    QTDisposeAtomContainer(actions);
}

std::shared_ptr<MovieImporter> KavimerFactory::createMovieImporter()
{
    return std::make_shared<Kavimer>();
}

// lastUpdate_ calls clock_, which works because the class declares clock_ first. The first changed
// action therefore waits until more than a second after construction.
Kavimer::Kavimer(std::function<Clock::time_point()> clock) : clock_(std::move(clock)), lastUpdate_(clock_()) {}

Kavimer::~Kavimer()
{
    // A running index read ends; its thread keeps the maker until then.
    if (movieMaker_)
        movieMaker_->stop();
}

// An unsupported file is not an error: the status is noErr and valid is false. paramErr means a
// missing path or result pointer.
long Kavimer::validate(std::optional<std::string> const& path, Boolean* valid)
{
    if (!path || valid == nullptr)
        return paramErr;
    *valid = IndexMovieMaker::supportedFile(*path);
    // The client hears only no: the log says what the file is.
    if (!*valid)
        if (std::optional<std::string> const reason = IndexMovieMaker::unsupportedFileReason(*path))
            Foundation::log("Kavim does not read '%s': %s", path->c_str(), reason->c_str());
    return noErr;
}

long Kavimer::importDataReference(std::shared_ptr<QTDataReference> dataReference, Movie movie, long inFlags,
                                  long* outFlags)
{
    if (!dataReference)
        return paramErr;
    std::string const& type = dataReference->dataRefType();
    if (type != "alis" && type != "zENT")
        return paramErr;
    bool const idle = inFlags & movieImportWithIdle;
    std::shared_ptr<IndexMovieMaker> const maker =
        MovieMakerFactory::movieMakerForDataReference(std::move(dataReference), movie, idle);
    if (idle) {
        // Kept before prepare runs, so even after a failed prepare the idles and load queries
        // still go to this maker.
        movieMaker_ = std::dynamic_pointer_cast<IdlingIndexMovieMaker>(maker);
        movie_ = movie;
        long const status = movieMaker_->prepare();
        if (status == noErr) {
            movieMaker_->start();
            if (outFlags != nullptr)
                *outFlags |= movieImportResultNeedIdles;
            return noErr;
        }
        // A failed start is reported as complete, so the client does not wait for idles. The flag
        // is added to the bits already there.
        if (outFlags != nullptr)
            *outFlags |= movieImportResultComplete;
        return status;
    }
    long status = maker->prepare();
    if (status == noErr)
        status = maker->squirtMXFIntoMovie();
    if (outFlags != nullptr)
        *outFlags |= movieImportResultComplete;
    return status;
}

long Kavimer::importFile(std::string const& path, Movie movie, long inFlags, long* outFlags)
{
    return importDataReference(QTDataReference::dataReferenceWithReferenceToFile(path), movie, inFlags, outFlags);
}

long Kavimer::importDataReference(Handle dataRef, OSType dataRefType, Movie movie, long inFlags, long* outFlags)
{
    return importDataReference(QTDataReference::dataReferenceWithDataRef(dataRef, StringFromOSType(dataRefType)),
                               movie, inFlags, outFlags);
}

// The incoming flags are ignored. The maker works first, so a changed action fired here follows
// what this idle brought in.
long Kavimer::idleWithFlags(long, long* outFlags)
{
    if (!movieMaker_)
        return paramErr;
    IdleAnswer const answer = movieMaker_->idle();
    Clock::time_point const now = clock_();
    // Strictly more than a second: after an update at 10.0 s, an idle at 11.0 s fires nothing and
    // one at 11.1 s does.
    if (now - lastUpdate_ > std::chrono::seconds(1)) {
        ExecuteMovieChangedAction(movie_);
        lastUpdate_ = now;
    }
    if (outFlags != nullptr)
        *outFlags |= answer.outFlags;
    return answer.error;
}

long Kavimer::setIdleManager(IdleManager im)
{
    im_ = im;
    // The first idle 100 ms from now; later idles ask nothing.
    return QTIdleManagerSetNextIdleTimeDelta(im, 100, 1000);
}

long Kavimer::getLoadState(long* loadState)
{
    if (loadState == nullptr)
        return paramErr;
    *loadState = movieMaker_ ? movieMaker_->loadState() : 0;
    return noErr;
}

// The answer is 0 before an idling import and also after one built at once, which keeps no maker.
long Kavimer::getMaxLoadedTime(TimeValue* time)
{
    if (time == nullptr)
        return paramErr;
    *time = movieMaker_ ? movieMaker_->maxLoadedTime() : 0;
    return noErr;
}
