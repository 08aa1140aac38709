#include "ui/windows.h"

#include "ui/AddMany.h"
#include "ui/Unit1.h"
#include "ui/addedit.h"

void createMainWindow() { Form1 = new TForm1; }

void createDialogs() {
    // The dialogs work on the main window's catalogue; Add and Edit set its EditMode.
    frmAddEdit = new TfrmAddEdit(Form1->catalogue(), Form1->EditMode);
    FrmAddMany = new TFrmAddMany(Form1->catalogue());
}

void destroyWindows() {
    delete FrmAddMany;
    FrmAddMany = nullptr;
    delete frmAddEdit;
    frmAddEdit = nullptr;
    delete Form1;
    Form1 = nullptr;
}
