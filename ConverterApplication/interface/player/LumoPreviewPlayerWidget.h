// The preview player beside the clips: the movie view, the timecode under
// it, the in, out and duration fields and a slot for the controller bar,
// with the movie controller that drives them, the controller bar, the box of
// button groups under it and the three overlays over the picture. Object
// names: "movie", "timecode", "in", "out", "duration", "bar", "box", "play".
#pragma once

#include "ConverterApplication/interface/player/LumoMovieController.h"
#include "ConverterApplication/interface/player/LumoMovieStatusView.h"
#include "ConverterApplication/interface/player/LumoOverlayWindow.h"
#include "ConverterApplication/shell/BrowserOutlets.h"
#include "Foundation/Value.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include <functional>
#include <QWidget>

#include <memory>
#include <vector>

class LumoMovieView;

// A text field under the picture.
class LumoPreviewTextField : public QLabel, public LumoTextDisplay {
public:
    explicit LumoPreviewTextField(QWidget* parent = nullptr) : QLabel(parent) {}
    void setStringValue(std::string const& text) override { setText(QString::fromStdString(text)); }
};

// The play button: an image by resource name, none for none.
class LumoPlayButton : public QToolButton, public LumoButtonImages {
public:
    explicit LumoPlayButton(QWidget* parent = nullptr) : QToolButton(parent) {}
    void setImage(std::optional<std::string> const& name) override;
    void setAlternateImage(std::optional<std::string> const& name) override;
    std::string imageName() const { return image_; }
    // Where the images come from: the player's resources by name unless
    // set (the full-screen HUD draws its own).
    void setImageSource(std::function<QIcon(std::string const&)> source) { source_ = std::move(source); }

private:
    std::string image_;
    std::function<QIcon(std::string const&)> source_;
};

class LumoPreviewPlayerWidget : public QWidget, public PreviewPlayerOutlet {
public:
    explicit LumoPreviewPlayerWidget(QWidget* parent = nullptr,
                                     std::shared_ptr<Foundation::RunLoopClock> clock = nullptr);
    ~LumoPreviewPlayerWidget() override;

    LumoMovieController& controller() { return *controller_; }
    LumoMovieView& movieView() { return *movieView_; }
    LumoSubclipsController& inOutPointsController() { return inOutPoints_; }
    LumoEssenceMarksController& essenceMarksController() { return essenceMarks_; }
    LumoMovieStatusView& bar() { return *bar_; }
    LumoMovieStatusBackgroundView& barBox() { return *box_; }
    LumoEssenceMarkOverlayWindow& essenceMarkOverlay() { return *markName_; }
    LumoInOutOverlayWindow& inOutOverlay() { return *inOut_; }
    LumoIncompleteOverlayWindow& incompleteOverlay() { return *incomplete_; }
    LumoPlayButton& playButton() { return *play_; }

    // What the Inspector reads and drives: {"timecode", "in", "out",
    // "duration", "frame", "md5", "rate", "playing"} (md5 of the picture
    // shown, "" while none is); the movie's time set to a frame; a
    // controller action by its name (raises "NoSuchAction" for another).
    Foundation::Dictionary inspectorState();
    void inspectorSeek(std::int64_t frame);
    void inspectorAction(std::string const& name);

    std::shared_ptr<LumoMediaObject> currentFile() override;
    void setCurrentFile(std::shared_ptr<LumoMediaObject> clip) override;
    std::shared_ptr<QuickTime::QTMovie> currentMovie() override;
    void playMovieAction() override;
    void parentWindowDidBecomeKey() override;
    void invalidateController() override;
    void attachOverlaysToSplitView(QSplitter* splitView, QWidget* subView) override;
    void detachOverlays() override;
    void setCurrentMarkInOutPoint(std::shared_ptr<LumoSubclip> point) override;
    void setSyncEssenceMarkAfterFileLoad(bool sync) override;
    void goToEssenceMark(std::shared_ptr<LumoEssenceMark> const& mark) override;
    void selectWholeClip(std::shared_ptr<LumoMediaObject> const& clip) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The strip under the picture in the box's light grey, so that the
    // bar's track and the texts on it stand out from the black pane.
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<LumoOverlayWindow*> overlays() const;

    LumoSubclipsController inOutPoints_;
    LumoEssenceMarksController essenceMarks_;
    LumoMovieView* movieView_;
    LumoPreviewTextField* timecode_;
    LumoPreviewTextField* in_;
    LumoPreviewTextField* out_;
    LumoPreviewTextField* duration_;
    LumoMovieStatusView* bar_;
    LumoPlayButton* play_;
    LumoMovieStatusBackgroundView* box_;
    // Children of the window while attached, which may take them first.
    QPointer<LumoEssenceMarkOverlayWindow> markName_;
    QPointer<LumoInOutOverlayWindow> inOut_;
    QPointer<LumoIncompleteOverlayWindow> incomplete_;
    std::unique_ptr<LumoMovieController> controller_;
};
