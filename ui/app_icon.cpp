#include "ui/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace quillo::ui {

QIcon appIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2b, 0x6c, 0xb0));
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
        // A white arrow pointing into the page: drawn, not lettered, so no font is loaded.
        painter.setBrush(Qt::white);
        const qreal u = size / 8.0;
        const QPointF arrow[] = {{2 * u, 3 * u}, {4.5 * u, 3 * u},   {4.5 * u, 1.5 * u},
                                 {7 * u, 4 * u}, {4.5 * u, 6.5 * u}, {4.5 * u, 5 * u},
                                 {2 * u, 5 * u}};
        painter.drawPolygon(arrow, 7);
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace quillo::ui
