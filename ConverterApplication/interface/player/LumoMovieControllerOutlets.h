// What the movie controller asks of the widgets around it. Each outlet is a
// small abstract class that a widget implements, so that the controller runs
// headless against recording doubles and knows no toolkit. Geometry is in
// points with y growing upwards, as the bar's drawing code measures it.
#pragma once

#include "Platform/AppKit/ArrayController.h"
#include "QuickTime/Kit.h"

#include <memory>
#include <optional>
#include <string>

class LumoEssenceMark;
class LumoMediaObject;
class LumoSubclip;
namespace QuickTime {
class QTMovie;
}

struct LumoPoint {
    double x = 0;
    double y = 0;
};

struct LumoRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    // Edges included, as the bar hit-tests.
    bool contains(LumoPoint p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

// A colour in device components from 0 to 1.
struct LumoColor {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
};

// The controller bar: the browser's bar or the full-screen trackbar.
class LumoMovieTrackbar {
public:
    virtual ~LumoMovieTrackbar() = default;
    // Redraws at once with the handle (1 play head, 2 in, 4 out, 0 none)
    // shown as active.
    virtual void drawControllerForceDraw(bool force, int playHeadOn) = 0;
    // Where the in handle's time lies inside its rectangle.
    virtual LumoPoint selectionMarkerOffset() = 0;
    // Marks the bar for redrawing.
    virtual void invalidateController() = 0;
    virtual LumoRect selectionEndRect(LumoRect inner) = 0;
    virtual LumoRect selectionStartRect(LumoRect inner) = 0;
    virtual LumoRect playHeadRect(LumoRect inner, bool forMouseTracking) = 0;
    // The track in which x maps to movie time.
    virtual LumoRect trackbarMouseTrackingRect() = 0;
    // The drawn track; its width decides which marks are drawn as one.
    virtual LumoRect trackbarDrawRect() = 0;
    virtual void setNeedsDisplay(bool needsDisplay) = 0;
};

class LumoMovieViewClient;

// The movie view as its controller drives it.
class LumoMovieViewing {
public:
    virtual ~LumoMovieViewing() = default;
    virtual std::shared_ptr<QuickTime::QTMovie> movie() const = 0;
    virtual void setMovie(std::shared_ptr<QuickTime::QTMovie> movie) = 0;
    virtual void setNeedsDisplay() = 0;
    // Its window makes it first responder, taking the focus from any field.
    virtual void makeFirstResponder() = 0;
    // Told of movie changes and clicks; null when the controller goes.
    virtual void setMovieController(LumoMovieViewClient* controller) = 0;
};

// What the movie view tells its controller.
class LumoMovieViewClient {
public:
    virtual ~LumoMovieViewClient() = default;
    virtual void willUnsetMovie(std::shared_ptr<QuickTime::QTMovie> const& movie) = 0;
    virtual void didSetMovie(std::shared_ptr<QuickTime::QTMovie> const& movie) = 0;
    virtual void playMovie() = 0;
};

// A text field under the picture.
class LumoTextDisplay {
public:
    virtual ~LumoTextDisplay() = default;
    virtual void setStringValue(std::string const& text) = 0;
};

// A button that shows images by resource name; nothing is no image.
class LumoButtonImages {
public:
    virtual ~LumoButtonImages() = default;
    virtual void setImage(std::optional<std::string> const& name) = 0;
    virtual void setAlternateImage(std::optional<std::string> const& name) = 0;
};

// The overlays over the picture.
class LumoDisplayOverlay {
public:
    virtual ~LumoDisplayOverlay() = default;
    virtual void orderOut() = 0;
    virtual void setHidden(bool hidden) = 0;
};

// The name of the essence mark under the play head, faded by distance.
class LumoEssenceMarkDisplayOverlay : public LumoDisplayOverlay {
public:
    virtual void setStringValue(std::string const& text) = 0;
    virtual std::string stringValue() const = 0;
    virtual void setAlphaFade(float alpha) = 0;
    // The band behind the name (black at 0.3).
    virtual LumoColor displayBackgroundColor() const { return LumoColor{0, 0, 0, 0.3f}; }
};

// The frames at the in and out points while a handle is dragged; no
// picture is none.
class LumoInOutDisplayOverlay : public LumoDisplayOverlay {
public:
    virtual void setMarkInImage(std::optional<QuickTime::Image> const& /*image*/) {}
    virtual void setMarkOutImage(std::optional<QuickTime::Image> const& /*image*/) {}
    virtual void setMarkInOutImagesHidden(bool /*hidden*/) {}
    virtual void setDisplayBackgroundColor(LumoColor /*colour*/) {}
};

// What the keys do while the mouse drags on the bar (I, O and N as the
// preview's keyboard handler has them); answers whether it knew the key.
class LumoMovieDragKeyHandler {
public:
    virtual ~LumoMovieDragKeyHandler() = default;
    virtual bool handleKeyDownWhileDragging(std::string const& characters) = 0;
};

// The note that the rest of a clip lies elsewhere (on another card).
class LumoIncompleteDisplayOverlay : public LumoDisplayOverlay {
public:
    virtual void setStringValue(std::string const& text) = 0;
    // The state last asked for with setHidden.
    virtual bool isHidden() const = 0;
};

// The clip's in/out points as the list beside the preview shows them.
class LumoSubclipsController : public AppKit::ArrayController<std::shared_ptr<LumoSubclip>> {
public:
    // Selects the clip's whole-clip entry alone; nothing when it has none.
    virtual void selectWholeClipForClip(std::shared_ptr<LumoMediaObject> const& clip);
};

using LumoEssenceMarksController = AppKit::ArrayController<std::shared_ptr<LumoEssenceMark>>;
