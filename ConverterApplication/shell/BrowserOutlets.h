// The views of the browser window as the delegate and its helpers see them.
//
// The delegate drives the window through these small abstract classes, so that
// it runs headless under test against recording doubles, and so that each view
// can be replaced by a richer one without the delegate changing. Each holds
// exactly the operations its callers send; a caller that needs another adds it.
#pragma once

#include <memory>

class LumoMediaObject;
namespace QuickTime {
class QTMovie;
}

// The preview player beside the clips.
class PreviewPlayerOutlet {
public:
    virtual ~PreviewPlayerOutlet() = default;
    virtual std::shared_ptr<LumoMediaObject> currentFile() = 0;
    virtual void setCurrentFile(std::shared_ptr<LumoMediaObject> clip) = 0;
    // The movie shown; none by default.
    virtual std::shared_ptr<QuickTime::QTMovie> currentMovie() { return nullptr; }
    // Plays or pauses, the preview taking the keys from any field.
    virtual void playMovieAction() {}
    // The window holding the preview became key.
    virtual void parentWindowDidBecomeKey() {}
    // The controller bar draws again.
    virtual void invalidateController() {}
};

// The movie controller the browser window's transport and mark keys drive.
class MovieControllerOutlet {
public:
    virtual ~MovieControllerOutlet() = default;

    virtual void setMarkInPoint() = 0;
    virtual void gotoMarkInPoint() = 0;
    virtual void deleteMarkInPoint() = 0;
    virtual void setMarkOutPoint() = 0;
    virtual void gotoMarkOutPoint() = 0;
    virtual void deleteMarkOutPoint() = 0;
    virtual void setInOutToWholeClip() = 0;
    virtual void clearInOutSelection() = 0;

    virtual void jklDoJ() = 0;
    virtual void jklDoK() = 0;
    virtual void jklDoL() = 0;
    virtual void playMovie() = 0;
    virtual void checkEndOfMovieBeforePlaying() = 0;

    virtual void goToNextEssenceMark() = 0;
    virtual void goToPreviousEssenceMark() = 0;
    virtual void goToPreviousEditPoint() = 0;
    virtual void goToNextEditPoint() = 0;
    virtual void goToPreviousFrame() = 0;
    virtual void goToNextFrame() = 0;

    // Return, Enter and keypad plus while the add-subclip button is enabled.
    virtual void addMarkInOutPoint() = 0;
};
