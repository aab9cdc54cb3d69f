/*
 * Builds a row of checkable buttons with icons drawn in code and keeps two kinds of it in step
 * with the user defaults. A click travels from the button group to the subclass's segmentClicked,
 * which writes through its state object and shows the segments that object answers. A change made
 * elsewhere arrives through an observation and ends in the same showSelected. The observers go
 * through lumoPerformOnMainWhileAlive, so widgets are touched on the main thread and not after the
 * destructor has cleared the token.
 */
#include "ConverterApplication/interface/controls/LumoSegmentedControl.h"

#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "Foundation/RunLoop.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QToolButton>

#include <cstring>

void lumoPerformOnMainWhileAlive(std::weak_ptr<bool> alive, std::function<void()> work)
{
    // The token is checked when the work runs, not when it is queued: a control destroyed in
    // between leaves an expired or false token, and the work is dropped.
    auto guarded = [alive = std::move(alive), work = std::move(work)] {
        if (auto const token = alive.lock(); token && *token)
            work();
    };
    // On the main thread the work is finished when this call returns; from another thread the
    // caller goes on before the work has run.
    if (Foundation::RunLoop::isMainThread())
        guarded();
    else
        Foundation::RunLoop::main().perform(std::move(guarded), false);
}

QPixmap lumoSegmentImage(char const* name, QColor const& colour)
{
    // Same size as the icon size the buttons are given; the coordinates below are laid out for
    // this 28 by 16 area.
    QPixmap image(28, 16);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.5));
    painter.setBrush(colour);
    struct Word {
        char const* name;
        char const* text;
    };
    static constexpr Word Words[] = {{"OKTemplate", "OK"}, {"KEEPTemplate", "KEEP"}, {"NGTemplate", "NG"}};
    for (Word const& word : Words)
        if (std::strcmp(name, word.name) == 0) {
            QFont font = painter.font();
            font.setBold(true);
            // The four letters of "KEEP" need the smaller size to fit the width; "OK" and "NG"
            // take 10 pixels.
            font.setPixelSize(std::strlen(word.text) > 2 ? 8 : 10);
            painter.setFont(font);
            painter.drawText(image.rect(), Qt::AlignCenter, word.text);
            return image;
        }
    // A name that matches none of these branches yields a fully transparent image.
    if (std::strcmp(name, "NoStatus3Template") == 0) {
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(9, 3, 10, 10));
    } else if (std::strcmp(name, "NSIconViewTemplate") == 0) {
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                painter.drawRect(QRectF(8.5 + column * 6, 2.5 + row * 6, 4, 4));
    } else if (std::strcmp(name, "NSListViewTemplate") == 0) {
        // Three lines at heights 4, 8 and 12, centred in the 16-pixel image.
        for (int row = 0; row < 3; ++row)
            painter.drawLine(QPointF(8, 4 + row * 4), QPointF(20, 4 + row * 4));
    }
    return image;
}

LumoSegmentedControl::LumoSegmentedControl(std::span<char const* const> imageNames, bool exclusive, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this))
{
    group_->setExclusive(exclusive);
    auto* const row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QColor const ink = palette().color(QPalette::ButtonText);
    for (std::size_t i = 0; i < imageNames.size(); ++i) {
        auto* const button = new QToolButton(this);
        button->setObjectName(QString("segment%1").arg(i));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setIcon(QIcon(lumoSegmentImage(imageNames[i], ink)));
        button->setIconSize(QSize(28, 16));
        button->setToolTip(QString::fromLatin1(imageNames[i]).remove("Template"));
        // The id is the button's index in buttons_, which the click handler below relies on to
        // find it again.
        group_->addButton(button, static_cast<int>(i));
        row->addWidget(button);
        buttons_.push_back(button);
    }
    // The group reports a click after the button has changed, so isChecked is already the state
    // the user asked for. Setting a button from code does not emit idClicked.
    connect(group_, &QButtonGroup::idClicked, this,
            [this](int index) { segmentClicked(index, buttons_[static_cast<std::size_t>(index)]->isChecked()); });
}

LumoSegmentedControl::~LumoSegmentedControl() = default;

// Kept out of the base constructor because style is virtual: a subclass's override is not reached
// until its own constructor runs.
void LumoSegmentedControl::finishSetUp()
{
    setFixedHeight(style() == 2 ? 26 : 24);
    for (QToolButton* const button : buttons_)
        button->setFixedHeight(height());
}

QToolButton* LumoSegmentedControl::segment(int index) const
{
    return index >= 0 && index < segmentCount() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

bool LumoSegmentedControl::isSelected(int index) const
{
    QToolButton const* const button = segment(index);
    return button != nullptr && button->isChecked();
}

void LumoSegmentedControl::showSelected(std::vector<bool> const& selected)
{
    // An exclusive group refuses to leave every button off; showing is not
    // the user's choice, so the group steps aside meanwhile.
    bool const exclusive = group_->exclusive();
    group_->setExclusive(false);
    // The shorter list decides: buttons without a given value keep their state.
    for (std::size_t i = 0; i < buttons_.size() && i < selected.size(); ++i) {
        QSignalBlocker const quiet(buttons_[i]);
        buttons_[i]->setChecked(selected[i]);
    }
    group_->setExclusive(exclusive);
}

LumoFilterStatusControl::LumoFilterStatusControl(Foundation::UserDefaults& defaults, QWidget* parent)
    : LumoSegmentedControl(LumoStatusFilterState::segmentImageNames(), false, parent), state_(defaults)
{
    setObjectName("statusFilter");
    finishSetUp();
    // Observing starts before the first reading below, so a change between the two is not missed.
    // The weak token keeps the observer from prolonging the token's life.
    observation_ = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoClipsFiltersChanged, nullptr, [this, alive = std::weak_ptr<bool>(alive_)](Foundation::Notification const&) {
            lumoPerformOnMainWhileAlive(alive, [this] { clipsFiltersChanged(); });
        });
    clipsFiltersChanged();
}

LumoFilterStatusControl::~LumoFilterStatusControl()
{
    *alive_ = false;
}

void LumoFilterStatusControl::clipsFiltersChanged()
{
    LumoStatusFilterState::Segments const segments = state_.updateState();
    showSelected(std::vector<bool>(segments.begin(), segments.end()));
}

void LumoFilterStatusControl::segmentClicked(int index, bool on)
{
    // One click can change several keys, and each change may call clipsFiltersChanged while the
    // write is still under way; showing the answer afterwards leaves the settled state on screen.
    LumoStatusFilterState::Segments const segments = state_.setSelected(on, index);
    showSelected(std::vector<bool>(segments.begin(), segments.end()));
}

LumoDisplayModeControl::LumoDisplayModeControl(Foundation::UserDefaults& defaults, QWidget* parent)
    : LumoSegmentedControl(LumoDisplayModeState::segmentImageNames(), true, parent), state_(defaults)
{
    setObjectName("displayMode");
    finishSetUp();
    observation_ = defaults.addObserver(
        "FileDisplayMode", [this, alive = std::weak_ptr<bool>(alive_)](Foundation::UserDefaults::Change const&) {
            lumoPerformOnMainWhileAlive(alive, [this] { updateState(); });
        });
    updateState();
}

LumoDisplayModeControl::~LumoDisplayModeControl()
{
    *alive_ = false;
}

void LumoDisplayModeControl::updateState()
{
    int const selected = state_.updateState();
    // Segment 1 gives {false, true}, so exactly one button is on for either answer.
    showSelected({selected == 0, selected == 1});
}

// The on flag is not needed: in an exclusive group a click can only choose. Clicking the grid
// segment while an unknown mode such as "Grid" is stored still writes "Image".
void LumoDisplayModeControl::segmentClicked(int index, bool)
{
    int const selected = state_.setSelectedSegment(index);
    showSelected({selected == 0, selected == 1});
}
