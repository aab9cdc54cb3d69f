/*
 * Builds the preview pane, lays it out and passes its callers' requests on to one movie
 * controller. The constructor hands the controller raw pointers to the views, fields, overlays and
 * the two list controllers held here, so from then on the controller writes to the display
 * directly, and this widget mostly forwards. Resizing sets the picture's geometry, and painting
 * reads it back to find where the grey strip begins. The inspector functions read the fields' own
 * text and the movie, and start controller actions by name. Teardown has a fixed order, because
 * the controller and the bar point at each other and the overlays can be gone already.
 */
#include "ConverterApplication/interface/player/LumoPreviewPlayerWidget.h"

#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"
#include "ConverterApplication/interface/player/LumoMovieStatusView.h"
#include "ConverterApplication/interface/player/LumoMovieViews.h"
#include "ConverterApplication/interface/player/LumoOverlayWindow.h"
#include "ConverterLibrary/LumoTimecode.h"

#include <algorithm>

#include <QIcon>
#include <QPainter>
#include <QResizeEvent>

// Widgets are created with this one as parent, so Qt deletes those still parented here when it
// goes. The clock goes to the controller as given, null included.
LumoPreviewPlayerWidget::LumoPreviewPlayerWidget(QWidget* parent, std::shared_ptr<Foundation::RunLoopClock> clock)
    : QWidget(parent), movieView_(new LumoMovieView(this)), timecode_(new LumoPreviewTextField(this)),
      in_(new LumoPreviewTextField(this)), out_(new LumoPreviewTextField(this)),
      duration_(new LumoPreviewTextField(this)), bar_(new LumoMovieStatusView(this)),
      play_(new LumoPlayButton(this)),
      box_(new LumoMovieStatusBackgroundView(new QWidget, new QWidget, new QWidget, this)),
      markName_(new LumoEssenceMarkOverlayWindow(this)), inOut_(new LumoInOutOverlayWindow(this)),
      incomplete_(new LumoIncompleteOverlayWindow(this)), controller_(std::make_unique<LumoMovieController>(std::move(clock)))
{
    setObjectName("preview");
    movieView_->setObjectName("movie");
    timecode_->setObjectName("timecode");
    in_->setObjectName("in");
    out_->setObjectName("out");
    duration_->setObjectName("duration");
    bar_->setObjectName("bar");
    box_->setObjectName("box");
    play_->setObjectName("play");
    // The play button on the left, the timecode in the middle, the right
    // group kept for the buttons still to come.
    play_->setParent(box_->leftButtonGroup());
    // Inside a button group the geometry counts from the group's corner, which is why resizeEvent
    // places both the button and this field at 0, 0.
    timecode_->setParent(box_->centerButtonGroup());
    play_->setAutoRaise(true);
    // Passing this as the context ends the connection when the preview is destroyed, so the lambda
    // can't run on a dead object.
    connect(play_, &QToolButton::clicked, this, [this] { playMovieAction(); });
    // The movie view keeps its own height (82 points less than the
    // preview's); the bar and the fields share the strip below it.
    timecode_->setAlignment(Qt::AlignCenter);
    for (LumoPreviewTextField* field : {timecode_, in_, out_, duration_})
        field->setText("00:00:00:00");
    // Replaces the zeros the loop just set; only the in, out and duration fields start at
    // 00:00:00:00.
    timecode_->setText(kUnknownTimecode);
    // The in point on the left, the duration in the middle, the out point on
    // the right; dark text, as the bar's own timecodes are drawn.
    in_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    duration_->setAlignment(Qt::AlignCenter);
    out_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (LumoPreviewTextField* field : {timecode_, in_, out_, duration_}) {
        QPalette palette = field->palette();
        // QLabel draws its text in the WindowText role. The palette is changed on a copy and set
        // back, since palette() gives a const reference.
        palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f));
        field->setPalette(palette);
        field->setContentsMargins(12, 0, 12, 0);
    }

    // The mark under the play head is selected, or none.
    essenceMarks_.setAvoidsEmptySelection(false);

    // The outlets hold plain pointers and own nothing, so whatever is listed here has to outlive
    // the controller. The two list controllers are members declared before controller_, and the
    // destructor resets the controller before it deletes the overlays.
    LumoMovieController::Outlets outlets;
    outlets.statusView = bar_;
    outlets.movieView = movieView_;
    outlets.essenceMarkNameDisplay = markName_;
    outlets.inOutEditingDisplay = inOut_;
    outlets.incompleteClipDisplay = incomplete_;
    outlets.timecodeDisplay = timecode_;
    outlets.inPointDisplay = in_;
    outlets.outPointDisplay = out_;
    outlets.durationDisplay = duration_;
    outlets.inOutPointsController = &inOutPoints_;
    outlets.essenceMarksController = &essenceMarks_;
    outlets.playButton = play_;
    controller_->awakeFromNib(outlets);
    bar_->setController(controller_.get());
    bar_->setScrollTarget(movieView_);
    controller_->updateControllerPlaybackGraphics();
}

LumoPreviewPlayerWidget::~LumoPreviewPlayerWidget()
{
    // The controller lets go of the view before the view goes; the bar
    // asks it nothing more.
    bar_->setController(nullptr);
    // Reset by hand rather than left to member destruction, because the overlays deleted next are
    // still among the controller's outlets.
    controller_.reset();
    // The overlays live in the window while attached, and go with the
    // preview that made them.
    delete markName_.data();
    // A QPointer turns null when its widget is deleted elsewhere, and deleting null does nothing,
    // so an overlay the window has already taken isn't freed twice.
    delete inOut_.data();
    delete incomplete_.data();
}

void LumoPreviewPlayerWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    int const strip = 82;
    // A pane shorter than the strip gives the picture a height of 0 instead of a negative one; the
    // strip then starts at the top and is cut off below.
    int const below = std::max(height() - strip, 0);
    movieView_->setGeometry(0, 0, width(), below);
    movieView_->frame();
    // Three rows of 82 / 3 = 27 points use 81, leaving one point of plain grey at the bottom. With
    // a height of 400 the picture takes 318, and the rows start at 318, 345 and 372.
    int const line = strip / 3;
    bar_->setGeometry(0, below, width(), line);
    box_->leftButtonGroup()->resize(line, line);
    // The centre takes what two square side groups leave: at a width of 300 that is 27, 246 and
    // 27. Below 54 it stays at 0.
    box_->centerButtonGroup()->resize(std::max(width() - 2 * line, 0), line);
    box_->rightButtonGroup()->resize(line, line);
    play_->setGeometry(0, 0, line, line);
    timecode_->setGeometry(0, 0, box_->centerButtonGroup()->width(), line);
    box_->setGeometry(0, below + line, width(), line);
    // Called last, when the box and its three groups already have their new sizes.
    box_->resizeSubviews();
    int const third = width() / 3;
    in_->setGeometry(0, below + 2 * line, third, line);
    duration_->setGeometry(third, below + 2 * line, third, line);
    // The out field takes the rest of the division, so the row reaches the right edge: a width of
    // 320 gives 106, 106 and 108.
    out_->setGeometry(2 * third, below + 2 * line, width() - 2 * third, line);
}

void LumoPreviewPlayerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // QRect::bottom() is the last row inside the rectangle, so one more is the first row below the
    // picture. For an empty picture at the top it is -1, which gives 0 and fills the whole pane.
    int const below = movieView_->geometry().bottom() + 1;
    painter.fillRect(QRect(0, below, width(), height() - below), QColor::fromRgbF(0.9333f, 0.9333f, 0.9333f, 1.0f));
}

void LumoPlayButton::setImage(std::optional<std::string> const& name)
{
    // No image and an empty name both read back as "" from imageName(). The source is asked only
    // here, so setting another one later leaves the present icon until the next call.
    image_ = name.value_or("");
    if (!name)
        setIcon(QIcon());
    else if (source_)
        setIcon(source_(*name));
    else
        setIcon(QIcon(QString::fromStdString(":/LumoPlayer/" + *name + ".png")));
}

void LumoPlayButton::setAlternateImage(std::optional<std::string> const&)
{
    // A tool button shows one image in every state.
}

Foundation::Dictionary LumoPreviewPlayerWidget::inspectorState()
{
    // The shared pointer keeps the movie alive while its picture and rate are read. Without a
    // movie the rate is 0 and the md5 empty; a negative rate still counts as playing.
    std::shared_ptr<QuickTime::QTMovie> const movie = controller_->currentMovie();
    std::shared_ptr<QuickTime::PlayerPicture const> const picture = movie ? movie->player().picture() : nullptr;
    float const rate = movie ? movie->rate() : 0.0f;
    return Foundation::Dictionary{
        {"timecode", Foundation::Value(timecode_->text().toStdString())},
        {"in", Foundation::Value(in_->text().toStdString())},
        {"out", Foundation::Value(out_->text().toStdString())},
        {"duration", Foundation::Value(duration_->text().toStdString())},
        {"frame", Foundation::Value(controller_->currentFrame())},
        {"md5", Foundation::Value(picture ? picture->md5 : std::string())},
        {"rate", Foundation::Value(static_cast<double>(rate))},
        {"playing", Foundation::Value(rate != 0)},
        // The essence mark's name over the picture, empty while none shows.
        {"mark", Foundation::Value(markName_ && !markName_->isHidden() ? markName_->stringValue() : std::string())},
    };
}

void LumoPreviewPlayerWidget::inspectorSeek(std::int64_t frame)
{
    // A caller's number: kept to the clip's frames (the display update pulls
    // the end back onto the last frame), so that no frame time overflows.
    std::int64_t const kept = std::clamp<std::int64_t>(frame, 0, std::max<std::int64_t>(controller_->frameCount(), 0));
    if (std::shared_ptr<QuickTime::QTMovie> const movie = controller_->currentMovie())
        movie->setCurrentTime(LumoTimecodeUtilities::qtTimeforFrameNumber(static_cast<std::int32_t>(kept), *movie));
}

void LumoPreviewPlayerWidget::inspectorAction(std::string const& name)
{
    using Action = void (LumoMovieController::*)();
    // Built once, on the first call. An entry needs a controller method that takes no arguments
    // and returns nothing.
    static std::pair<char const*, Action> const actions[] = {
        {"addMarkInOutPoint", &LumoMovieController::addMarkInOutPoint},
        {"setMarkInPoint", &LumoMovieController::setMarkInPoint},
        {"setMarkOutPoint", &LumoMovieController::setMarkOutPoint},
        {"gotoMarkInPoint", &LumoMovieController::gotoMarkInPoint},
        {"gotoMarkOutPoint", &LumoMovieController::gotoMarkOutPoint},
        {"deleteMarkInPoint", &LumoMovieController::deleteMarkInPoint},
        {"deleteMarkOutPoint", &LumoMovieController::deleteMarkOutPoint},
        {"clearInOutSelection", &LumoMovieController::clearInOutSelection},
        {"setInOutToWholeClip", &LumoMovieController::setInOutToWholeClip},
        {"movePlayheadToSelectionStart", &LumoMovieController::movePlayheadToSelectionStart},
        {"playMovie", &LumoMovieController::playMovie},
        {"playMovieAction", &LumoMovieController::playMovieAction},
        {"stopMovie", &LumoMovieController::stopMovie},
        {"checkEndOfMovieBeforePlaying", &LumoMovieController::checkEndOfMovieBeforePlaying},
        {"jklDoJ", &LumoMovieController::jklDoJ},
        {"jklDoK", &LumoMovieController::jklDoK},
        {"jklDoL", &LumoMovieController::jklDoL},
        {"goToNextFrame", &LumoMovieController::goToNextFrame},
        {"goToPreviousFrame", &LumoMovieController::goToPreviousFrame},
        {"goToNextEditPoint", &LumoMovieController::goToNextEditPoint},
        {"goToPreviousEditPoint", &LumoMovieController::goToPreviousEditPoint},
        {"goToNextEssenceMark", &LumoMovieController::goToNextEssenceMark},
        {"goToPreviousEssenceMark", &LumoMovieController::goToPreviousEssenceMark},
    };
    for (auto const& [known, action] : actions)
        if (name == known) {
            (controller_.get()->*action)();
            return;
        }
    // Reached only when no entry matched; the comparison is exact, including case.
    throw Foundation::Exception("NoSuchAction", "No preview action \"" + name + "\"");
}

std::shared_ptr<LumoMediaObject> LumoPreviewPlayerWidget::currentFile()
{
    return controller_->currentFile();
}

void LumoPreviewPlayerWidget::setCurrentFile(std::shared_ptr<LumoMediaObject> clip)
{
    controller_->setCurrentFile(std::move(clip));
}

std::shared_ptr<QuickTime::QTMovie> LumoPreviewPlayerWidget::currentMovie()
{
    return controller_->currentMovie();
}

void LumoPreviewPlayerWidget::playMovieAction()
{
    controller_->playMovieAction();
}

void LumoPreviewPlayerWidget::parentWindowDidBecomeKey()
{
    controller_->updateEssenceMarkOverlayDisplay();
}

std::vector<LumoOverlayWindow*> LumoPreviewPlayerWidget::overlays() const
{
    // Gathers only the overlays that still exist, so callers needn't test for null. The casts give
    // the three different types one common type for the list.
    std::vector<LumoOverlayWindow*> live;
    for (LumoOverlayWindow* overlay : {static_cast<LumoOverlayWindow*>(markName_.data()),
                                       static_cast<LumoOverlayWindow*>(inOut_.data()),
                                       static_cast<LumoOverlayWindow*>(incomplete_.data())})
        if (overlay)
            live.push_back(overlay);
    return live;
}

void LumoPreviewPlayerWidget::attachOverlaysToSplitView(QSplitter* splitView, QWidget* subView)
{
    // Overlays already visible are left alone, so a repeated call doesn't attach them again.
    for (LumoOverlayWindow* overlay : overlays())
        if (!overlay->isVisible())
            overlay->attachToSplitView(splitView, subView, true);
}

void LumoPreviewPlayerWidget::detachOverlays()
{
    for (LumoOverlayWindow* overlay : overlays())
        if (overlay->isVisible())
            overlay->detach();
}

void LumoPreviewPlayerWidget::invalidateController()
{
    // Goes through the controller's outlet, which the constructor set to bar_, and does nothing if
    // that outlet is null.
    if (LumoMovieTrackbar* const bar = controller_->outlets().statusView)
        bar->invalidateController();
}

void LumoPreviewPlayerWidget::setCurrentMarkInOutPoint(std::shared_ptr<LumoSubclip> point)
{
    // A null point means that nothing is selected, so it clears the selection instead of being
    // passed on.
    if (point)
        controller_->setCurrentMarkInOutPoint(std::move(point));
    else
        controller_->clearSelection();
}

void LumoPreviewPlayerWidget::setSyncEssenceMarkAfterFileLoad(bool sync)
{
    controller_->setSyncEssenceMarkAfterFileLoad(sync);
}

void LumoPreviewPlayerWidget::goToEssenceMark(std::shared_ptr<LumoEssenceMark> const& mark)
{
    controller_->goToEssenceMark(mark);
}

void LumoPreviewPlayerWidget::selectWholeClip(std::shared_ptr<LumoMediaObject> const& clip)
{
    // Acts on the list held here and not through the controller, which works on the same object
    // through its inOutPointsController outlet.
    inOutPoints_.selectWholeClipForClip(clip);
}
