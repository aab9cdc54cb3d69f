/*
 * Shows the number of outstanding work items on the application icon, in the launcher entry and in
 * the window title. Worker notices only restart an update timer; when it fires, the count is
 * fetched on the main thread and showDockIconProgressCount brings all three displays up to date.
 * Each badge is painted on a fresh copy of the remembered plain icon, and the last shown count is
 * kept for the title suffix.
 */
#include "ConverterApplication/shell/LumoDockIconController.h"

#include "ConverterApplication/shell/LumoAppDelegate.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "Foundation/RunLoop.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <mutex>

namespace {

// Guards the sink, which is shared by the whole process. The sink is called with this lock held,
// so it must not call setLauncherEntrySink itself: the mutex is not recursive.
std::mutex dockIconSinkMutex;
LumoDockIconController::LauncherEntrySink dockIconSink;

constexpr int dockIconSize = 128;

QFont dockIconBadgeFont()
{
    // The size is in pixels, not points, so the text keeps its proportion to the 128-pixel icon
    // whatever the screen's resolution.
    QFont font("DejaVu Sans");
    font.setPixelSize(40);
    font.setBold(true);
    return font;
}

} // namespace

void LumoDockIconController::setLauncherEntrySink(LauncherEntrySink sink)
{
    std::lock_guard const lock(dockIconSinkMutex);
    dockIconSink = std::move(sink);
}

LumoDockIconController::LumoDockIconController(LumoAppDelegate& appDelegate) : appDelegate_(appDelegate) {}

LumoDockIconController::~LumoDockIconController() = default;

void LumoDockIconController::awakeFromNib()
{
    // Call this once: every further call registers another pair of observers.
    Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
    observations_.push_back(center.addObserver(kLumoConversionWorkerWorkItemStarted, nullptr,
                                               [this](Foundation::Notification const&) { workItemStarted(); }));
    observations_.push_back(center.addObserver(kLumoConversionWorkerWorkItemsFinished, nullptr,
                                               [this](Foundation::Notification const&) { workItemsFinished(); }));
}

void LumoDockIconController::workItemStarted()
{
    restartUpdateTimer();
}

void LumoDockIconController::workItemsFinished()
{
    restartUpdateTimer();
}

void LumoDockIconController::updateTimerFired()
{
    showDockIconProgress();
}

void LumoDockIconController::showDockIconProgress()
{
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    if (!loop.isCurrent()) {
        // Off the main thread the call repeats itself there. The weak pointer lets the controller
        // go away in the meantime, and it requires that a shared_ptr owns the controller;
        // otherwise lock() gives null and nothing is drawn. The count is read when the repeated
        // call runs, not when it was requested.
        std::weak_ptr<LumoUpdateTimerClient> const weak = weak_from_this();
        loop.perform(
            [weak] {
                if (auto const self = std::static_pointer_cast<LumoDockIconController>(weak.lock()))
                    self->showDockIconProgress();
            },
            false);
        return;
    }
    showDockIconProgressCount(appDelegate_.countAllWorkItems());
}

QImage LumoDockIconController::applicationIcon() const
{
    // The remembered icon has to win, because once a badge is installed the window icon is the
    // badged one.
    if (!plainIcon_.isNull())
        return plainIcon_;
    QIcon const icon = QGuiApplication::windowIcon();
    if (!icon.isNull())
        return icon.pixmap(dockIconSize, dockIconSize).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage clear(dockIconSize, dockIconSize, QImage::Format_ARGB32_Premultiplied);
    // A QImage created by size has undefined pixels until it is filled.
    clear.fill(Qt::transparent);
    return clear;
}

void LumoDockIconController::showDockIconProgressCount(long count)
{
    // The plain icon the first time, before any badge is installed over it.
    bool const first = plainIcon_.isNull();
    if (first)
        plainIcon_ = applicationIcon();
    bool const hasApplication = QGuiApplication::instance() != nullptr;
    // Saved before setWindowIcon below replaces it. If an icon was set through setApplicationIcon
    // beforehand, this step is skipped and originalIcon_ stays null; a count of 0 then installs
    // the unbadged copy.
    if (first && hasApplication)
        originalIcon_ = std::make_unique<QIcon>(QGuiApplication::windowIcon());
    installedIcon_ = badgedIcon(plainIcon_, count);
    ++redraws_;
    // Must be set before the title update at the end, since titleSuffix reads it.
    shownCount_ = count;
    // Without work the program's own icon goes back as it was (none, when it
    // had none).
    if (hasApplication)
        QGuiApplication::setWindowIcon(count > 0 || !originalIcon_ ? QIcon(QPixmap::fromImage(installedIcon_))
                                                                   : *originalIcon_);
    {
        // A negative count reaches the launcher as 0 and hidden. The block ends the lock before
        // the title is updated.
        std::lock_guard const lock(dockIconSinkMutex);
        if (dockIconSink)
            dockIconSink(std::max(count, 0L), count > 0);
    }
    appDelegate_.updateWindowTitleForSelection();
}

std::string LumoDockIconController::titleSuffix() const
{
    if (shownCount_ <= 0)
        return {};
    return " [" + badgeText(shownCount_).toStdString() + "]";
}

QString LumoDockIconController::badgeText(long count)
{
    // At most three digits are drawn for counts that are not negative: 999 stays "999", 1000
    // becomes the infinity sign.
    return count < 1000 ? QString::number(count) : QString(QChar(0x221E));
}

std::pair<QRectF, QRectF> LumoDockIconController::badgeGeometry(QSizeF icon, QSizeF text)
{
    // For a 128 by 128 icon and a text of 60 by 40, the text starts at (34, 56) and the badge at x
    // = 19 with a width of 90. A text 100 wide would need 130 and is held to 122.
    QRectF const textRect(icon.width() / 2 - text.width() / 2, icon.height() / 2 - text.height() / 2 + 12, text.width(),
                          text.height());
    QRectF badge = textRect.adjusted(-15, 0, 15, 0);
    badge.setWidth(std::min(badge.width(), icon.width() - 6));
    return {badge, textRect};
}

QImage LumoDockIconController::badgedIcon(QImage const& icon, long count)
{
    // A deep copy, so painting leaves the caller's icon untouched for the next count.
    QImage copy = icon.copy();
    if (count <= 0 || copy.isNull())
        return copy;
    QFont const font = dockIconBadgeFont();
    QString const text = badgeText(count);
    QFontMetricsF const metrics(font);
    auto const [badge, textRect] =
        badgeGeometry(QSizeF(copy.size()), QSizeF(metrics.horizontalAdvance(text), metrics.height()));
    QPainter painter(&copy);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(badge, badge.height() / 4, badge.height() / 4);
    painter.fillPath(outline, QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.6f));
    // The white pen draws the outline over the translucent fill and also colours the text below.
    painter.setPen(QPen(Qt::white, 2));
    painter.drawPath(outline);
    painter.setFont(font);
    // drawText with a point places the baseline there, so the ascent is added to the top of the
    // rectangle.
    painter.drawText(QPointF(textRect.left(), textRect.top() + metrics.ascent()), text);
    return copy;
}
