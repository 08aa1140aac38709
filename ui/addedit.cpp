/*
 * Builds the Add/Edit dialog: three captioned fields and two buttons. At each showing it loads the
 * selected entry in edit mode. OK fills in empty optional fields from the target, then stores the
 * entry by replacing the selection or appending a new one. editMode_ refers to a flag the caller
 * owns, so the dialog reads its current value each time rather than a copy taken at construction.
 */
#include "ui/addedit.h"

#include <QShowEvent>

#include "ui/exception_handler.h"
#include "ui/text_bytes.h"
#include "urltext/url_rules.h"

TfrmAddEdit* frmAddEdit = nullptr;

using quillo::ui::toBytes;
using quillo::ui::toText;

namespace {

const QRect kOuterBounds(263, 369, 591, 212);

QLabel* captionLabel(const QString& text, int left, int top, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(quillo::ui::captionFont());
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLineEdit* field(int top, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(104, top, 465, 21);
    // Lifts QLineEdit's default limit of 32767 characters to kNoLengthLimit, so that a long URL is
    // neither cut when it is typed nor cut when it is loaded from the catalogue.
    edit->setMaxLength(quillo::ui::kNoLengthLimit);
    return edit;
}

}  // namespace

TfrmAddEdit::TfrmAddEdit(quillo::Catalogue& catalogue, const bool& editMode, QWidget* parent)
    : FormDialog(parent), catalogue_(catalogue), editMode_(editMode) {
    setWindowTitle(" Add /Edit");
    quillo::ui::placeWindow(this, kOuterBounds);

    Label1 = captionLabel("Description", 8, 32, this);
    Label2 = captionLabel("Target URL", 8, 72, this);
    Label3 = captionLabel("Referall", 24, 112, this);
    TxtDescription = field(32, this);
    TargetURL = field(72, this);
    txtREF = field(112, this);
    Label1->setBuddy(TxtDescription);
    Label2->setBuddy(TargetURL);
    Label3->setBuddy(txtREF);
    cmdOK = new quillo::ui::PushButton("OK", this);
    cmdOK->setGeometry(176, 152, 75, 25);
    CmdCancel = new quillo::ui::PushButton("Cancel", this);
    CmdCancel->setGeometry(312, 152, 75, 25);

    setTabOrder(TxtDescription, TargetURL);
    setTabOrder(TargetURL, txtREF);
    setTabOrder(txtREF, cmdOK);
    setTabOrder(cmdOK, CmdCancel);
    // Focus starts on the description, the first field in the tab order set above.
    TxtDescription->setFocus();

    using quillo::ui::handled;
    connect(cmdOK, &QPushButton::clicked, this, handled([this] { cmdOKClick(cmdOK); }));
    connect(CmdCancel, &QPushButton::clicked, this, handled([this] { CmdCancelClick(CmdCancel); }));
}

// Once for each showing, before the user can type; not again while the dialog stays open.
void TfrmAddEdit::showEvent(QShowEvent* event) {
    FormDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on un-minimising; only the
    // show from show() or exec() loads the fields, so nothing the user typed is overwritten.
    if (!event->spontaneous()) quillo::ui::runHandler([this] { FormActivate(this); });
}

void TfrmAddEdit::FormActivate(QObject*) {
    // In add mode the fields stay as clearFields left them at the last close, which is empty.
    if (!editMode_) return;
    TxtDescription->setText(toText(catalogue_.selectedDescription()));
    TargetURL->setText(toText(catalogue_.selectedTarget()));
    txtREF->setText(toText(catalogue_.selectedReferrer()));
}

void TfrmAddEdit::cmdOKClick(QObject*) {
    if (TargetURL->text().isEmpty()) return;  // blanks are a target: only empty is refused
    // The referrer is filled in before StripQuery runs, so a target such as "a.b/p?x=1" with no
    // referrer is stored with the referrer cut before its "?".
    if (txtREF->text().isEmpty()) txtREF->setText(TargetURL->text());
    if (TxtDescription->text().isEmpty())
        TxtDescription->setText(toText(quillo::SiteNameFromUrl(toBytes(TargetURL->text()))));

    // StripQuery is applied to the referrer only; the target and the description are stored
    // exactly as they stand in the fields.
    if (editMode_) {
        catalogue_.replaceSelected(toBytes(TxtDescription->text()), toBytes(TargetURL->text()),
                                   quillo::StripQuery(toBytes(txtREF->text())));
    } else {
        catalogue_.appendEntry(toBytes(TxtDescription->text()), toBytes(TargetURL->text()),
                               quillo::StripQuery(toBytes(txtREF->text())));
    }
    // Clearing here means the next add starts blank; the dialog closes through reject(), the same
    // way Cancel does.
    clearFields();
    reject();
}

void TfrmAddEdit::CmdCancelClick(QObject*) {
    clearFields();
    reject();
}

void TfrmAddEdit::clearFields() {
    TxtDescription->clear();
    TargetURL->clear();
    txtREF->clear();
}
