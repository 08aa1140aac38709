#pragma once

// Creates the three windows, hidden, into Form1, frmAddEdit and FrmAddMany, in that order;
// each global is set as soon as its window exists. They live until destroyWindows().
void createWindows();
void destroyWindows();
