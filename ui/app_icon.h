#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

namespace quillo::ui {

// Quillo's icon: a white arrow pointing into a blue page. This file is its one source: the
// window icon is painted from it at start-up (no image files to load, no font needed), and at
// build time dist/icon_export writes the installed SVG and PNG icons from the same shapes.
QIcon appIcon();

// The icon painted at `size` x `size` pixels.
QImage appIconImage(int size);

// The icon as a scalable SVG document.
QByteArray appIconSvg();

}  // namespace quillo::ui
