// The work count on the application's icon: while work items are queued or
// running, a copy of the icon carries a badge with their number (the
// infinity sign from 1000 on), the launcher entry that docks and task bars
// read is told the count, and the browser window's title ends in " [N]".
// Any number of the workers' started and finished notices in one pass of
// the run loop redraw once; the redraw is on the main thread.
#pragma once

#include "ConverterApplication/core/support/LumoUpdateTimerClient.h"
#include "Foundation/NotificationCenter.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class LumoAppDelegate;
class QIcon;

class LumoDockIconController : public LumoUpdateTimerClient {
public:
    // The count goes to the launcher entry too: the program sends it on the
    // bus; null sends nothing.
    using LauncherEntrySink = std::function<void(long count, bool visible)>;
    static void setLauncherEntrySink(LauncherEntrySink sink);

    explicit LumoDockIconController(LumoAppDelegate& appDelegate);
    ~LumoDockIconController() override;

    // Observes the workers' started and finished notices.
    void awakeFromNib();
    void workItemStarted();
    void workItemsFinished();
    // From any thread: the delegate's count of all work items, shown.
    void showDockIconProgress();
    // The badge for the count installed as the application's icon (the
    // plain icon for 0 or less), the launcher entry told and the title's
    // suffix set.
    void showDockIconProgressCount(long count);

    // The plain icon the badge is drawn on: the application's window icon
    // at 128 pixels when it has one, else a clear 128-pixel image. Tests
    // give their own.
    void setApplicationIcon(QImage icon) { plainIcon_ = std::move(icon); }
    QImage applicationIcon() const;
    // The icon installed last; " [N]", " [∞]" or nothing.
    QImage const& installedIcon() const { return installedIcon_; }
    std::string titleSuffix() const;
    // How many times the badge was drawn.
    int redrawCount() const { return redraws_; }

    static QString badgeText(long count);
    // The badge around a text of that size on an icon of that size, in the
    // image's top-down pixels: the text's origin at the centre, 12 pixels
    // below it, widened by 15 on each side, at most the icon's width less 6
    // wide with its left edge kept. The second rectangle is the text's.
    static std::pair<QRectF, QRectF> badgeGeometry(QSizeF icon, QSizeF text);
    // A copy of the icon with the count's badge; the copy unchanged for 0
    // or less.
    static QImage badgedIcon(QImage const& icon, long count);

protected:
    void updateTimerFired() override;

private:
    LumoAppDelegate& appDelegate_;
    QImage plainIcon_;
    std::unique_ptr<QIcon> originalIcon_;
    QImage installedIcon_;
    long shownCount_ = 0;
    int redraws_ = 0;
    std::vector<Foundation::NotificationCenter::Observation> observations_;
};
