#pragma once

#include <QLabel>
#include <QLineEdit>

#include "catalogue/catalogue.h"
#include "ui/form_parts.h"

// The Add/Edit dialog: one entry typed by the user. In add mode it appends the entry; in edit
// mode it shows the selected entry and replaces it. Empty optional fields are filled in from
// the target before the entry is stored. The main window gives it the catalogue and its
// EditMode, which it reads at each showing.
class TfrmAddEdit final : public quillo::ui::FormDialog {
    Q_OBJECT
public:
    TfrmAddEdit(quillo::Catalogue& catalogue, const bool& editMode, QWidget* parent = nullptr);

    QLineEdit* TxtDescription;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* TargetURL;
    QLabel* Label3;
    QLineEdit* txtREF;
    quillo::ui::PushButton* cmdOK;
    quillo::ui::PushButton* CmdCancel;

    void CmdCancelClick(QObject* Sender);
    void cmdOKClick(QObject* Sender);
    void FormActivate(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void clearFields();

    quillo::Catalogue& catalogue_;
    const bool& editMode_;
};

extern TfrmAddEdit* frmAddEdit;
