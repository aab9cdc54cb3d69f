/*
 * Shows two checkable buttons as one segmented control and ties the checked one to a display mode
 * kept in the user defaults. A click runs from the button group through the control's action to
 * the container, which writes the selected segment's tag under the mode key. The container's
 * observer on that key then sets the buttons from the stored value, so a mode changed elsewhere
 * reaches them by the same last step.
 */
#include "ConverterApplication/interface/metadata/LumoMetadataHeader.h"

#include "ConverterApplication/interface/metadata/LumoPaneColumnLayout.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

LumoMetadataTabControl::LumoMetadataTabControl(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    auto* const layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* const group = new QButtonGroup(this);
    group->setExclusive(true);
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        auto* const button = new QPushButton(this);
        button->setObjectName(QStringLiteral("segment%1").arg(i));
        button->setCheckable(true);
        button->setFixedHeight(kHeight);
        button->setFocusPolicy(Qt::NoFocus);
        // The group id is the segment's index; the tag starts out equal to it but can be changed
        // without touching the group.
        group->addButton(button, static_cast<int>(i));
        layout->addWidget(button);
        segments_[i] = button;
        tags_[i] = static_cast<int>(i);
    }
    // idClicked comes from a user's click, not from setChecked, so setSelectedSegment does not
    // call the action and updating the buttons from the defaults does not write back to them. The
    // action is looked up at each click, so it may be set after construction.
    connect(group, &QButtonGroup::idClicked, this, [this](int) {
        if (action)
            action(*this);
    });
}

int LumoMetadataTabControl::selectedSegment() const
{
    for (std::size_t i = 0; i < segments_.size(); ++i)
        if (segments_[i]->isChecked())
            return static_cast<int>(i);
    // No button is checked until a click or setSelectedSegment checks one.
    return -1;
}

void LumoMetadataTabControl::setSelectedSegment(int segment)
{
    if (segment < 0 || segment >= segmentCount()) {
        // An exclusive group keeps one checked: drop it for none.
        for (QPushButton* button : segments_) {
            button->group()->setExclusive(false);
            button->setChecked(false);
            button->group()->setExclusive(true);
        }
        return;
    }
    segments_[static_cast<std::size_t>(segment)]->setChecked(true);
}

int LumoMetadataTabControl::tagForSegment(int segment) const
{
    // An index out of range, including the -1 selectedSegment gives for no selection, answers -1
    // here.
    return segment >= 0 && segment < segmentCount() ? tags_[static_cast<std::size_t>(segment)] : -1;
}

void LumoMetadataTabControl::setTag(int tag, int segment)
{
    if (segment >= 0 && segment < segmentCount())
        tags_[static_cast<std::size_t>(segment)] = tag;
}

void LumoMetadataTabControl::setLabel(QString const& label, int segment)
{
    if (segment >= 0 && segment < segmentCount())
        segments_[static_cast<std::size_t>(segment)]->setText(label);
}

QPushButton* LumoMetadataTabControl::segmentButton(int segment) const
{
    return segment >= 0 && segment < segmentCount() ? segments_[static_cast<std::size_t>(segment)] : nullptr;
}

LumoMetadataHeaderContainer::LumoMetadataHeaderContainer(Foundation::UserDefaults* defaults, QWidget* parent)
    : QWidget(parent), defaults_(defaults), tabControl_(new LumoMetadataTabControl(this))
{
    auto* const layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(tabControl_);
    tabControl_->setTag(0, 0);
    tabControl_->setTag(1, 1);
    tabControl_->setLabel(QStringLiteral("Information"), 0);
    tabControl_->setLabel(QStringLiteral("Metadata"), 1);
    tabControl_->action = [this](LumoMetadataTabControl&) { metadataHeaderButtonPressed(); };
    modeObservation_ = this->defaults().addObserver(
        kLumoMetadataDisplayModeKey, [this](Foundation::UserDefaults::Change const&) { updateButtonStates(); });
    // The observer reports later changes; this first call shows the mode already stored.
    updateButtonStates();
}

Foundation::UserDefaults& LumoMetadataHeaderContainer::defaults() const
{
    return defaults_ ? *defaults_ : Foundation::UserDefaults::standard();
}

void LumoMetadataHeaderContainer::metadataHeaderButtonPressed()
{
    // With nothing selected, -1 passes through both calls and the stored mode is left alone.
    int const tag = tabControl_->tagForSegment(tabControl_->selectedSegment());
    if (tag >= 0)
        defaults().setObject(Foundation::Value(tag), kLumoMetadataDisplayModeKey);
}

void LumoMetadataHeaderContainer::updateButtonStates()
{
    // Segments are matched by tag, not by position. A stored mode that no segment carries, such as
    // 5 with tags 0 and 1, leaves both unchecked.
    auto const mode = defaults().integerForKey(kLumoMetadataDisplayModeKey);
    for (int segment = 0; segment < tabControl_->segmentCount(); ++segment)
        if (tabControl_->tagForSegment(segment) == mode) {
            tabControl_->setSelectedSegment(segment);
            return;
        }
    tabControl_->setSelectedSegment(-1);
}

void LumoMetadataHeaderContainer::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Device white 0.9333, opaque.
    painter.fillRect(rect(), QColor::fromRgbF(0.9333f, 0.9333f, 0.9333f));
    QWidget::paintEvent(event);
}
