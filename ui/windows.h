#pragma once

// Creates the three windows, hidden, into Form1, frmAddEdit and FrmAddMany, in two steps, so
// that the program can show the main window before it builds the two dialogs:
// createMainWindow() makes Form1, createDialogs() the other two. Each global is set as soon as
// its window exists. They live until destroyWindows().
void createMainWindow();
void createDialogs();
void destroyWindows();
