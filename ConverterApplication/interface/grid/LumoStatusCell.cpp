/*
 * Paints a progress bar in an item view's cell from the number the model holds for it, and nothing
 * when there is no progress.
 */
#include "LumoStatusCell.h"

#include "ConverterApplication/interface/renderers/LumoMediaObjectRenderer.h"

#include <QPainter>

void LumoStatusCell::paint(QPainter* painter, QStyleOptionViewItem const& option, QModelIndex const& index) const
{
    double const progress = index.data(ProgressRole).toDouble();
    // A missing value reads as 0, and NaN fails this test too.
    if (!(progress > 0))
        return;
    // Inset by 2 on every side and one point up.
    QRectF const bar = QRectF(option.rect).adjusted(2, 2, -2, -2).translated(0, -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    LumoEmbeddedProgressBar::drawInRect(*painter, bar, static_cast<float>(progress));
    painter->restore();
}
