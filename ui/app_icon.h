#pragma once

#include <QIcon>

namespace quillo::ui {

// The application icon, drawn at start-up (no image files to ship).
QIcon appIcon();

}  // namespace quillo::ui
