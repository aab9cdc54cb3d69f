/*
 * Runs a full-screen session, from choosing the clip to zooming the window in and out. The
 * browser's clips pass from `files_` through a filter into `fullscreenFiles_`, whose changes reach
 * the movie controller by fullscreenListChanged() and setFile(); a selected subclip point can then
 * put its own clip in place. showWindow() and close() both go through animate(), and the work left
 * for the zoom's end is done in animationDidEnd(). `zoom_` holds input back meanwhile, and weak
 * copies of `self_` tell delayed callbacks whether the controller still exists.
 */
#include "ConverterApplication/interface/fullscreen/LumoFullScreenWindowController.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/player/LumoFullScreenMovieController.h"
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"
#include "Foundation/Exception.h"
#include "Foundation/RunLoop.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Platform/AppKit/SystemUIMode.h"

#include <algorithm>
#include <any>
#include <mutex>
#include <utility>

namespace {

using FullScreenClip = std::shared_ptr<LumoMediaObject>;

LumoFullScreenWindowController::Components& fullScreenComponents()
{
    static LumoFullScreenWindowController::Components components;
    return components;
}

bool fullScreenComponentLoaded(std::string const& name)
{
    auto const& check = fullScreenComponents().isLoaded;
    // An unset function falls back to the real component loader.
    return check ? check(name) : DataHandlers::LumoQuickTimeComponent::isComponentLoaded(name);
}

// The import components, once per process.
void fullScreenLoadComponents()
{
    static std::once_flag loaded;
    // A load that answers false is only logged; later controllers do not try again.
    std::call_once(loaded, [] {
        for (char const* name : {"Kavim", "Dovin"}) {
            auto const& load = fullScreenComponents().load;
            if (!(load ? load(name) : DataHandlers::LumoQuickTimeComponent::loadComponent(name)))
                Foundation::log("Could not load the %s component", name);
        }
    });
}

// The list's filter, also used on the browser's selection; a null clip does not pass.
bool fullScreenPlayable(FullScreenClip const& clip)
{
    return clip && clip->canSupportFullScreen();
}

bool fullScreenFrameContains(LumoScreenFrame const& frame, LumoScreenPoint p)
{
    // The right and bottom edges are outside: a frame at x 0 and 100 wide holds 99 but not 100. An
    // empty frame holds no point.
    return p.x >= frame.x && p.x < frame.x + frame.width && p.y >= frame.y && p.y < frame.y + frame.height;
}

} // namespace

// A replaced `load` has an effect only if set before the first controller is made, as loading runs
// once per process. `isLoaded` is read at each check.
void LumoFullScreenWindowController::setComponents(Components components)
{
    fullScreenComponents() = std::move(components);
}

LumoFullScreenWindowController::LumoFullScreenWindowController(LumoFullScreenWindowViews& views,
                                                               LumoFullScreenMovieController& movieController,
                                                               std::shared_ptr<void> nib,
                                                               Foundation::NotificationCenter& center)
    : nib_(std::move(nib)), views_(views), movieController_(movieController), center_(center), window_(center)
{
    fullScreenLoadComponents();
    window_.setEscapeAction([this] { exitFullScreen(); });
    // This swallows Escape as well, so the keyboard cannot ask for an exit while a zoom runs.
    window_.setInputBlocked([this] { return zoom_ != Zoom::None; });
    mouseMoved_ = center_.addObserver(kLumoFullScreenMouseMovedNotification, nullptr,
                                      [this](Foundation::Notification const& note) {
                                          // The pointer form of any_cast gives null instead of
                                          // throwing, so a notice with another payload is ignored.
                                          if (LumoScreenPoint const* p = std::any_cast<LumoScreenPoint>(&note.payload))
                                              handleMouseMoved(*p);
                                      });
    keyDown_ = center_.addObserver(kLumoFullScreenKeyDownNotification, nullptr,
                                   [this](Foundation::Notification const&) { handleKeyDown(); });
    // Set before the list is observed or filled, so the first content is already filtered.
    fullscreenFiles_.setFilterPredicate(fullScreenPlayable);
    ownArranged_ = fullscreenFiles_.addObserver(AppKit::ArrangedObjectsKey,
                                                [this](Foundation::Observable::Change const&) { fullscreenListChanged(); });
    ownSelection_ = fullscreenFiles_.addObserver(AppKit::SelectionKey,
                                                 [this](Foundation::Observable::Change const&) { fullscreenListChanged(); });
    bindToFilesController();
    updateMovieControllerSubclip();
}

// A pending zoom or exit callback may still lock `self_`, so its pointer is blanked first and such
// a callback does nothing. The observers hold `this` and are removed while the members still
// exist. The strip lets go of the list last, because that list is a member here.
LumoFullScreenWindowController::~LumoFullScreenWindowController()
{
    *self_ = nullptr;
    mouseMoved_.remove();
    keyDown_.remove();
    unbind();
    setSubclipController(nullptr);
    fullscreenFiles_.removeObserver(ownArranged_);
    fullscreenFiles_.removeObserver(ownSelection_);
    views_.setStripClips(nullptr);
}

void LumoFullScreenWindowController::unbind()
{
    // The observer is removed from the old controller itself, which must therefore still be alive
    // when it is replaced.
    if (files_ != nullptr && contentBinding_ != 0)
        files_->removeObserver(contentBinding_);
    contentBinding_ = 0;
}

void LumoFullScreenWindowController::setFilesController(Clips* files)
{
    if (files == files_)
        return;
    // Has to come before `files_` changes, because the binding's id belongs to the old controller.
    // A null controller just ends the binding; the list keeps its last content.
    unbind();
    files_ = files;
    if (files_ != nullptr)
        bindToFilesController();
}

void LumoFullScreenWindowController::setSubclipController(Points* points)
{
    if (points == subclips_)
        return;
    if (subclips_ != nullptr) {
        // Both ids belong to the old controller and mean nothing to the next one, hence the reset
        // to 0 below.
        subclips_->removeObserver(subclipArranged_);
        subclips_->removeObserver(subclipSelection_);
    }
    subclipArranged_ = subclipSelection_ = 0;
    subclips_ = points;
    if (subclips_ != nullptr) {
        auto const update = [this](Foundation::Observable::Change const&) { updateMovieControllerSubclip(); };
        subclipArranged_ = subclips_->addObserver(AppKit::ArrangedObjectsKey, update);
        subclipSelection_ = subclips_->addObserver(AppKit::SelectionKey, update);
    }
    updateMovieControllerSubclip();
}

void LumoFullScreenWindowController::bindToFilesController()
{
    unbind();
    if (files_ != nullptr) {
        // The new content's own first selection would start that clip's
        // import only to drop it again: the list is told once, at the end.
        bool const wasQuiet = std::exchange(quiet_, true);
        // The "contentArray" binding: the browser's arranged clips, on
        // every change.
        contentBinding_ = files_->addObserver(AppKit::ArrangedObjectsKey, [this](Foundation::Observable::Change const&) {
            fullscreenFiles_.setContent(files_->arrangedObjects());
        });
        fullscreenFiles_.setContent(files_->arrangedObjects());
        std::vector<FullScreenClip> playable;
        for (FullScreenClip const& clip : files_->selectedObjects())
            if (fullScreenPlayable(clip))
                playable.push_back(clip);
        // Only a single playable clip is carried over. With one playable and one unplayable clip
        // selected, the playable one is taken; with two playable ones, the list keeps the
        // selection it has.
        if (playable.size() == 1)
            fullscreenFiles_.setSelectedObjects(playable);
        quiet_ = wasQuiet;
        fullscreenListChanged();
    }
    views_.setStripClips(&fullscreenFiles_);
}

void LumoFullScreenWindowController::updateMovieControllerSubclip()
{
    if (subclips_ == nullptr)
        return;
    std::vector<std::shared_ptr<LumoSubclip>> const selected = subclips_->selectedObjects();
    // Only the first selected point counts. With none, the current file and marks stay as they
    // are.
    if (selected.empty() || !selected.front())
        return;
    std::shared_ptr<LumoSubclip> const point = selected.front();
    FullScreenClip const clip = std::dynamic_pointer_cast<LumoMediaObject>(point->clip());
    if (clip) {
        fullscreenFiles_.setSelectedObjects({clip});
        // Set directly as well, since selecting the clip changes nothing when it is already
        // selected or was filtered out of the list. The file goes first, as the point below
        // belongs to it.
        setFile(clip);
    }
    movieController_.setCurrentMarkInOutPoint(point);
}

bool LumoFullScreenWindowController::componentInstalled() const
{
    // Of the two components loaded at the start, only this one is required for full screen.
    return fullScreenComponentLoaded("Kavim");
}

void LumoFullScreenWindowController::setFile(std::shared_ptr<LumoMediaObject> clip)
{
    // The name is read before the clip is moved away below; a null clip clears the name.
    views_.showClipName(clip ? clip->displayNameUsingShowTitleDefault() : std::string());
    movieController_.setCurrentFile(std::move(clip));
}

void LumoFullScreenWindowController::fullscreenListChanged()
{
    if (quiet_)
        return;
    std::vector<FullScreenClip> const selected = fullscreenFiles_.selectedObjects();
    setFile(selected.empty() ? nullptr : selected.front());
    views_.scrollStripSelectionToVisible();
}

void LumoFullScreenWindowController::showWindow()
{
    // Thrown before the window or the list is touched, so a failed call leaves both as they were.
    if (!componentInstalled())
        Foundation::throwString("<not localized - The Ombra Import Component is not installed>");
    bool const wasVisible = views_.windowIsVisible();
    if (!wasVisible) {
        views_.prepareWindow();
        // The last zoom out ended with no current file, so the browser's present selection is
        // taken over again here. A selected subclip point is applied after it and wins.
        bindToFilesController();
        updateMovieControllerSubclip();
    }
    views_.orderWindowFront();
    if (!wasVisible)
        animate(true);
}

void LumoFullScreenWindowController::close()
{
    // A zoom in does not stop a close: the zoom out replaces it, and the end of the first is then
    // ignored.
    if (zoom_ == Zoom::Out)
        return;
    if (std::shared_ptr<QuickTime::QTMovie> const movie = movieController_.currentMovie())
        movie->stop();
    movieController_.updateProxyMovieTime();
    movieController_.clearUpdateTimer();
    // The window stays open until the zoom out has ended; animationDidEnd() closes it.
    animate(false);
}

// Closes at once. Unlike the end of a zoom out, it neither brings the browser's window forward nor
// posts the notice that full screen was left.
void LumoFullScreenWindowController::closeWithoutZoom()
{
    if (std::shared_ptr<QuickTime::QTMovie> const movie = movieController_.currentMovie())
        movie->stop();
    views_.closeCompanions();
    setFile(nullptr);
    views_.closeWindow();
    if (AppKit::SystemUIMode::mode() != AppKit::SystemUIMode::normal)
        AppKit::SystemUIMode::setMode(AppKit::SystemUIMode::normal);
}

// Closes nothing itself: it gives the browser the clip last selected here and posts a request to
// exit. The post is deferred, so it does not run inside sendKeyDown(), which still has its key
// notice to send after the Escape action returns.
void LumoFullScreenWindowController::exitFullScreen()
{
    if (files_ != nullptr) {
        std::vector<FullScreenClip> const selected = fullscreenFiles_.selectedObjects();
        if (!selected.empty())
            files_->setSelectedObjects(selected);
    }
    // As soon as possible: on the loop's next pass.
    std::weak_ptr<LumoFullScreenWindowController*> const weak = self_;
    Foundation::NotificationCenter* const center = &center_;
    Foundation::performOnMain(
        [weak, center] {
            if (std::shared_ptr<LumoFullScreenWindowController*> const self = weak.lock(); self && *self)
                center->post(kLumoExitFullScreenNotification, *self);
        },
        false);
}

void LumoFullScreenWindowController::selectPrevNextClip(int direction)
{
    std::vector<std::size_t> const selected = fullscreenFiles_.selectionIndexes();
    std::size_t const count = fullscreenFiles_.arrangedCount();
    if (count == 0)
        return;
    // Steps from the outer ends of the selection without wrapping. With five clips and 1 and 3
    // selected, back gives 0 and forward gives 4; forward from 4 stays at 4. With nothing
    // selected, both give 0. The test for 0 also keeps the unsigned index from going below zero.
    std::size_t next = 0;
    if (direction < 0)
        next = selected.empty() || selected.front() == 0 ? 0 : selected.front() - 1;
    else
        next = selected.empty() ? 0 : std::min(selected.back() + 1, count - 1);
    fullscreenFiles_.setSelectionIndexes({next});
}

void LumoFullScreenWindowController::animate(bool toFullScreen)
{
    animatingToFullScreen_ = toFullScreen;
    // Both frames are read before animationShouldStart() changes the system's UI mode, the
    // window's frame or the companions.
    LumoScreenFrame const preview = views_.animateFromFrame();
    LumoScreenFrame const screen = views_.screenFrame();
    animationShouldStart(toFullScreen);
    // Set before the zoom is started, so one that ends at once still matches in animationDidEnd().
    zoom_ = toFullScreen ? Zoom::In : Zoom::Out;
    std::weak_ptr<LumoFullScreenWindowController*> const weak = self_;
    views_.runZoom(toFullScreen ? preview : screen, toFullScreen ? screen : preview, toFullScreen,
                   [weak, toFullScreen] {
                       if (std::shared_ptr<LumoFullScreenWindowController*> const self = weak.lock(); self && *self)
                           (*self)->animationDidEnd(toFullScreen);
                   });
}

// Going in, the system's UI is hidden before the screen's frame is asked for. Going out, it stays
// hidden until the zoom has ended.
void LumoFullScreenWindowController::animationShouldStart(bool toFullScreen)
{
    if (toFullScreen) {
        AppKit::SystemUIMode::setMode(AppKit::SystemUIMode::allHidden);
        views_.setWindowFrame(views_.screenFrame());
        views_.orderWindowFront();
    } else {
        views_.closeCompanions();
    }
}

void LumoFullScreenWindowController::animationDidEnd(bool toFullScreen)
{
    // A zoom replaced by the other direction ends as that one.
    if ((toFullScreen ? Zoom::In : Zoom::Out) != zoom_)
        return;
    // The zoom counts as running until its end is done: the window's own
    // activation changes may make the application inactive meanwhile, and
    // an exit then starts no second zoom.
    if (toFullScreen) {
        views_.makeWindowKeyAndOrderFront();
        zoom_ = Zoom::None;
        return;
    }
    AppKit::SystemUIMode::setMode(AppKit::SystemUIMode::normal);
    setFile(nullptr);
    views_.closeWindow();
    views_.makeBrowserKeyAndOrderFront();
    center_.post(kLumoDidExitFullScreenNotification, this);
    zoom_ = Zoom::None;
}

void LumoFullScreenWindowController::handleMouseMoved(LumoScreenPoint p)
{
    // Checked here too, because the notice comes through the center and could be posted by
    // something other than `window_`.
    if (zoom_ != Zoom::None)
        return;
    LumoScreenFrame const activation = views_.stripActivationFrame();
    bool const inStripBand = fullScreenFrameContains(activation, p);
    // In the strip's band the pointer asks for the strip and not for the HUD.
    if (!inStripBand)
        views_.hudOrderFront();
    // Comes after the HUD was brought forward, which arms its fade-out; the other way round, a HUD
    // under the pointer would still fade.
    if (fullScreenFrameContains(views_.hudFrame(), p))
        views_.hudSuspendFadeOut();
    // The strip is told only when its state has to change, not at every mouse move.
    bool const stripShown = views_.stripVisible();
    if (stripShown && !inStripBand)
        views_.stripOrderOut();
    else if (!stripShown && inStripBand)
        views_.stripOrderFront();
}

void LumoFullScreenWindowController::handleKeyDown()
{
    if (zoom_ != Zoom::None)
        return;
    // A key press only restarts the countdown; it does not bring the HUD forward.
    views_.hudStartFadeOutTimer();
}
