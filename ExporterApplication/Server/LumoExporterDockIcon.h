// The work count drawn on the program's icon: a rounded badge with the
// number (the infinity sign from 1000 on) below the icon's centre. The
// icon is measured in points as the badge's sizes are: one point a pixel.
#pragma once

#include <QImage>
#include <QRectF>

class LumoExporterDockIcon {
public:
    // The program's own icon, without a badge.
    static QImage applicationIcon();
    // The icon with the count's badge; the icon itself for 0 or less.
    static QImage badgedIcon(QImage const& icon, long count);
    // Where the badge goes on the icon; empty for 0 or less.
    static QRectF badgeRect(QImage const& icon, long count);
};
