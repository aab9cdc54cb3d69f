/*
 * Ties a stay in full screen to one pointer, windowController_: set, the browser is in full
 * screen; null, it is browsing, and the finer states are read from the window controller's zoom.
 * Entering builds that controller through the factory, hands it the clip and point lists, shows it
 * and then subscribes to the notifications that can end the stay. Leaving only starts the zoom
 * back; the stay is over when the did-exit notification for this very controller arrives and
 * clears the pointer. The synchronous exit waits for that same moment by running the loop itself.
 */
#include "ConverterApplication/interface/fullscreen/LumoFullScreenController.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/player/LumoFullScreenMovieController.h"
#include "ConverterApplication/core/media/movies/LumoMovieImporter.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "Foundation/Exception.h"

#include <any>
#include <exception>

namespace {

constexpr char kFullScreenErrorTitle[] = "<not localized - Error Loading Clip>";

// The message of the notification's error, as its description reads.
std::string fullScreenImportErrorText(Foundation::Notification const& note)
{
    // The pointer form of any_cast gives null for another payload type instead of throwing. An
    // Error without a string description falls through to the dictionary below, and the fixed
    // sentence is used when neither holds one.
    if (Foundation::Error const* error = std::any_cast<Foundation::Error>(&note.payload)) {
        auto const text = error->userInfo.find("NSLocalizedDescription");
        if (text != error->userInfo.end() && text->second.is<std::string>())
            return text->second.as<std::string>();
    }
    auto const found = note.userInfo.find("error");
    if (found != note.userInfo.end() && found->second.is<Foundation::Dictionary>()) {
        Foundation::Dictionary const& error = found->second.as<Foundation::Dictionary>();
        auto const text = error.find("NSLocalizedDescription");
        if (text != error.end() && text->second.is<std::string>())
            return text->second.as<std::string>();
    }
    return "<not localized - The clip could not be imported>";
}

// What an exception says: a named one's reason.
std::string fullScreenFailureText(std::exception const& failure)
{
    // The reason is preferred to what() because the alert shows this text as its message; other
    // exceptions have only what().
    if (auto const* named = dynamic_cast<Foundation::Exception const*>(&failure))
        return named->reason();
    return failure.what();
}

} // namespace

LumoFullScreenController::LumoFullScreenController(Outlets outlets, WindowControllerFactory factory,
                                                   Foundation::NotificationCenter& center, Foundation::RunLoop& loop)
    : outlets_(outlets), factory_(std::move(factory)), center_(center), loop_(loop)
{
}

LumoFullScreenController::~LumoFullScreenController()
{
    // The observers capture this, so they go first: a notification posted while the window closes
    // below can then no longer reach didExitFullScreen on a half-destroyed object.
    exit_.remove();
    didExit_.remove();
    importFailed_.remove();
    // A stay that outlives the browser's list ends at once.
    if (windowController_)
        windowController_->closeWithoutZoom();
    windowController_.reset();
}

LumoFullScreenController::State LumoFullScreenController::state() const
{
    // Nothing is stored: the state is derived on each call, so it cannot drift from the window
    // controller. Zoom::None with a controller present means the stay has settled.
    if (!windowController_)
        return State::Browsing;
    switch (windowController_->zoom()) {
    case LumoFullScreenWindowController::Zoom::In:
        return State::ZoomingIn;
    case LumoFullScreenWindowController::Zoom::Out:
        return State::ZoomingOut;
    case LumoFullScreenWindowController::Zoom::None:
        break;
    }
    return State::FullScreen;
}

char const* LumoFullScreenController::stateName(State state)
{
    switch (state) {
    case State::Browsing:
        return "browsing";
    case State::ZoomingIn:
        return "zoomingIn";
    case State::FullScreen:
        return "fullScreen";
    case State::ZoomingOut:
        return "zoomingOut";
    }
    return "browsing";
}

LumoFullScreenMovieController* LumoFullScreenController::movieController() const
{
    return windowController_ ? &windowController_->movieController() : nullptr;
}

void LumoFullScreenController::enterFullScreen()
{
    // Inside the zoom back (its nested loop serves timers and the bus), an
    // entry would start a second stay in the window that is closing.
    if (state() == State::ZoomingOut || outlets_.previewController == nullptr)
        return;
    // Refusals that return leave silently, while a thrown one, here or from the calls made, ends
    // in the alert of the catch block.
    try {
        std::shared_ptr<LumoMediaObject> const clip = outlets_.previewController->currentFile();
        if (!clip)
            return;
        // The source is asked before the clip, so a clip refused by both gets the alert and not
        // the silent return. A clip without a source skips this question.
        if (clip->source() != nullptr && !clip->source()->canSupportFullScreen())
            Foundation::throwString("<not localized - Clips belonging to that source cannot be played back full screen>");
        if (!clip->canSupportFullScreen())
            return;
        // A stay already running keeps its controller, so a second entry shows the same window
        // again.
        if (!windowController_)
            windowController_ = factory_();
        if (!windowController_)
            Foundation::throwString("<not localized - The full-screen window could not be made>");
        if (std::shared_ptr<QuickTime::QTMovie> const movie = outlets_.previewController->currentMovie())
            movie->stop();
        // Both lists are set before the window is shown, so it never comes up without them.
        windowController_->setFilesController(outlets_.filesController);
        windowController_->setSubclipController(outlets_.subclipController);
        windowController_->showWindow();
        // The active() checks keep a repeated entry from subscribing twice. Subscribing comes
        // last, so a first entry that throws earlier leaves no observer behind.
        if (!exit_.active())
            exit_ = center_.addObserver(kLumoExitFullScreenNotification, nullptr,
                                        [this](Foundation::Notification const&) { exitFullScreen(); });
        if (!didExit_.active())
            didExit_ = center_.addObserver(kLumoDidExitFullScreenNotification, nullptr,
                                           [this](Foundation::Notification const& note) {
                                               // The observer is registered without a sender, so
                                               // the object is compared here: the end of another
                                               // window's stay must not end this one.
                                               if (note.object == windowController_.get())
                                                   didExitFullScreen();
                                           });
        if (!importFailed_.active())
            importFailed_ = center_.addObserver(kLumoFullResMovieImportFailed, nullptr,
                                                [this](Foundation::Notification const& note) { movieImportFailed(note); });
    } catch (std::exception const& error) {
        // Moving the pointer out first makes state() read Browsing while the failed window is
        // closed and the alert is shown.
        if (std::shared_ptr<LumoFullScreenWindowController> const failed = std::move(windowController_)) {
            failed->setFilesController(nullptr);
            failed->closeWithoutZoom();
        }
        LumoAlertUtilities::alertWithTitle(kFullScreenErrorTitle, fullScreenFailureText(error));
    }
}

void LumoFullScreenController::exitFullScreen()
{
    if (windowController_ && state() != State::ZoomingOut)
        windowController_->close();
}

void LumoFullScreenController::exitFullScreenSynchronously()
{
    if (!inFullScreen())
        return;
    // A zoom back already running is not started again, only waited for.
    if (windowController_->zoom() != LumoFullScreenWindowController::Zoom::Out)
        windowController_->exitFullScreen();
    Foundation::RunLoop::TimePoint const start = loop_.now();
    auto const done = [this] { return !inFullScreen(); };
    // The pointer is cleared by didExitFullScreen, which runs from inside these slices; `done`
    // then cuts the current slice short. The limit is tested between slices only, so one begun at
    // 1.9 s may last until about 2.15 s. After a timeout the stay is still on, which a caller can
    // tell from inFullScreen().
    while (inFullScreen() && loop_.now() - start < SynchronousExitLimit) {
        if (sliceRunner_)
            sliceRunner_(SynchronousExitSlice, done);
        else
            loop_.runUntil(loop_.now() + SynchronousExitSlice, done);
    }
}

void LumoFullScreenController::selectPrevNextClip(int direction)
{
    if (windowController_)
        windowController_->selectPrevNextClip(direction);
}

void LumoFullScreenController::didExitFullScreen()
{
    // Removing the observations lets the active() checks of the next entry subscribe afresh.
    exit_.remove();
    didExit_.remove();
    importFailed_.remove();
    // The stay ends here, inside its own zoom's last call: the objects go
    // on the loop's next pass, once that call has returned.
    std::shared_ptr<LumoFullScreenWindowController> retired = std::move(windowController_);
    // The member is already null here, so inFullScreen() answers no at once, while the closure's
    // reference keeps the window controller alive until the loop runs it.
    loop_.perform([retired = std::move(retired)]() mutable { retired.reset(); }, false);
}

void LumoFullScreenController::movieImportFailed(Foundation::Notification const& note)
{
    // Only the first failure of a stay leaves it and tells.
    if (!windowController_ || state() == State::ZoomingOut)
        return;
    std::string const message = fullScreenImportErrorText(note);
    // The zoom back is started before the alert is raised; once state() reads ZoomingOut, further
    // failures stop at the check above.
    exitFullScreen();
    LumoAlertUtilities::alertWithTitle(kFullScreenErrorTitle, message);
}
