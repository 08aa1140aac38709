#include "ui/windows.h"

#include "ui/AddMany.h"
#include "ui/Unit1.h"
#include "ui/addedit.h"

void createWindows() {
    createMainWindow();
    createDialogs();
}

void createMainWindow() { Form1 = new TForm1; }

void createDialogs() {
    frmAddEdit = new TfrmAddEdit;
    FrmAddMany = new TFrmAddMany;
}

void destroyWindows() {
    delete FrmAddMany;
    FrmAddMany = nullptr;
    delete frmAddEdit;
    frmAddEdit = nullptr;
    delete Form1;
    Form1 = nullptr;
}
