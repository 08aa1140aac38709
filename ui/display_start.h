#pragma once

namespace quillo::ui {

// Qt meets a display it cannot open with several lines of its platform plugins and an abort
// (a core dump); Quillo says so in one line and exits with status 1. Called before the
// application object is made; displayStarted() hands Qt's messages back once it is.
void sayInOneLineWhenNoDisplay();
void displayStarted();

}  // namespace quillo::ui
