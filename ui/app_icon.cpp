/*
 * Draws the application icon from a single set of shapes on an 8 x 8 grid. appIconImage paints
 * them at any pixel size, appIconSvg writes the same numbers into an SVG document, and appIcon
 * gathers four painted sizes into one QIcon.
 */
#include "ui/app_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QPointF>

namespace quillo::ui {
namespace {

// The shapes on an 8 x 8 grid.
constexpr double kGrid = 8;
// 8 / 5 = 1.6 grid units; at 32 pixels that is a radius of 6.4 pixels.
constexpr double kCornerRadius = kGrid / 5;
constexpr QColor kPage(0x2b, 0x6c, 0xb0);
constexpr QPointF kArrow[] = {{2, 3}, {4.5, 3}, {4.5, 1.5}, {7, 4}, {4.5, 6.5}, {4.5, 5}, {2, 5}};
constexpr int kArrowPoints = sizeof kArrow / sizeof kArrow[0];

}  // namespace

QImage appIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Scaling by size / 8 lets the grid coordinates be used directly: at 16 pixels one unit is 2
    // pixels, so the arrow tip (7, 4) lands at (14, 8).
    painter.scale(size / kGrid, size / kGrid);
    painter.setBrush(kPage);
    painter.drawRoundedRect(QRectF(0, 0, kGrid, kGrid), kCornerRadius, kCornerRadius);
    painter.setBrush(Qt::white);
    painter.drawPolygon(kArrow, kArrowPoints);
    return image;
}

QByteArray appIconSvg() {
    QByteArray points;
    for (const QPointF& p : kArrow)
        points += QByteArray::number(p.x()) + ',' + QByteArray::number(p.y()) + ' ';
    // Drops the space left after the last point.
    points.chop(1);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 " +
           QByteArray::number(kGrid) + ' ' + QByteArray::number(kGrid) + "\">\n" +
           "  <rect width=\"" + QByteArray::number(kGrid) + "\" height=\"" +
           QByteArray::number(kGrid) + "\" rx=\"" + QByteArray::number(kCornerRadius) +
           "\" fill=\"" + kPage.name().toLatin1() + "\"/>\n" + "  <polygon points=\"" + points +
           "\" fill=\"#ffffff\"/>\n" + "</svg>\n";
}

QIcon appIcon() {
    QIcon icon;
    // Several sizes let Qt choose the nearest one for each place the icon appears, instead of
    // scaling a single image.
    for (int size : {16, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(appIconImage(size)));
    return icon;
}

}  // namespace quillo::ui
