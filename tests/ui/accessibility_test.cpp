// What a screen reader is told of each window's controls: through QAccessible, each control's
// role and name, and which label names it.

#include <QAccessible>

#include "tests/support/window_fixture.h"
#include "ui/AddMany.h"
#include "ui/Unit1.h"
#include "ui/addedit.h"

namespace quillo::test {
namespace {

// One expected row: `control` names the row in failure traces, `widget` is the control whose
// accessible interface is queried, and `role` and `name` are what that interface must report. When
// `label` is set it must be the only object in the interface's Label relations. When it is null
// the relations are not checked at all, so a stray label there would go unnoticed.
struct AccessibleRow {
    const char* control;
    QWidget* widget;
    QAccessible::Role role;
    QString name;
    QLabel* label;  // the label beside it that gives the name, or null
};

// The labels that a control's interface says it is labelled by.
std::vector<QObject*> labelsOf(QAccessibleInterface* control) {
    // Each relation pair holds the other side's interface and the relation flags. Only the object
    // behind each interface is kept, in the order the interface gives them, so a comparison with a
    // one-element vector also requires exactly one label.
    std::vector<QObject*> labels;
    for (const auto& [other, relation] : control->relations(QAccessible::Label))
        labels.push_back(other->object());
    return labels;
}

// ASSERT_NE returns from this helper, not from the test, so a control without an interface ends
// the check of the rows after it as well.
void expectAccessible(const std::vector<AccessibleRow>& rows) {
    for (const AccessibleRow& row : rows) {
        // Names the row on every failure in this pass of the loop, because the rows share one set
        // of EXPECT lines.
        SCOPED_TRACE(row.control);
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(row.widget);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->role(), row.role);
        // Compared as std::string so that a failure prints both names as readable text.
        EXPECT_EQ(control->text(QAccessible::Name).toStdString(), row.name.toStdString());
        if (row.label) {
            EXPECT_EQ(labelsOf(control), std::vector<QObject*>{row.label});
        }
    }
}

// No setup of its own: the windows come from WindowTest and are reached through the names declared
// in the ui headers.
class AccessibilityTest : public WindowTest {};

TEST_F(AccessibilityTest, MainWindowControls) {
    // The link label's accessible name is the maker address itself, from the build's
    // QUILLO_MAKER_URL, so it is expected exactly as built.
    const QString address = QStringLiteral(QUILLO_MAKER_URL);
    // The combo box and its line edit carry the same name, so a reader announces the entries
    // whichever of the two takes the focus.
    expectAccessible({
        {"Label1", Form1->Label1, QAccessible::Link, address, nullptr},
        {"Button1", Form1->Button1, QAccessible::Button, "Spoof", nullptr},
        {"ComboBox1", Form1->ComboBox1, QAccessible::ComboBox, "Spoof entries", nullptr},
        {"its text field", Form1->ComboBox1->lineEdit(), QAccessible::EditableText, "Spoof entries",
         nullptr},
        {"Button2", Form1->Button2, QAccessible::Button, "Add", nullptr},
        {"Button3", Form1->Button3, QAccessible::Button, "Edit", nullptr},
        {"Button4", Form1->Button4, QAccessible::Button, "Delete", nullptr},
        {"cmdAddMany", Form1->cmdAddMany, QAccessible::Button, "Add Many", nullptr},
    });
}

// Each text field of this dialog must be named by, and related to, the bold label beside it.
TEST_F(AccessibilityTest, AddEditControls) {
    TfrmAddEdit* d = frmAddEdit;
    expectAccessible({
        {"TxtDescription", d->TxtDescription, QAccessible::EditableText, "Description", d->Label1},
        {"TargetURL", d->TargetURL, QAccessible::EditableText, "Target URL", d->Label2},
        {"txtREF", d->txtREF, QAccessible::EditableText, "Referall", d->Label3},
        {"cmdOK", d->cmdOK, QAccessible::Button, "OK", nullptr},
        {"CmdCancel", d->CmdCancel, QAccessible::Button, "Cancel", nullptr},
    });
}

// The URL box and the referrer field take their names from Label2 and Label1; the names are
// checked as they are spelt on screen.
TEST_F(AccessibilityTest, AddManyControls) {
    TFrmAddMany* d = FrmAddMany;
    expectAccessible({
        {"Add", d->Add, QAccessible::Button, "Add", nullptr},
        {"CMDClose", d->CMDClose, QAccessible::Button, "Close", nullptr},
        {"RichUrls", d->RichUrls, QAccessible::EditableText, "URL's", d->Label2},
        {"txtref", d->txtref, QAccessible::EditableText, "Refferer", d->Label1},
        {"ChkRefUrl", d->ChkRefUrl, QAccessible::CheckBox, "Ref = URL", nullptr},
        {"chkDfull", d->chkDfull, QAccessible::CheckBox, "Description=Full Url", nullptr},
    });
}

}  // namespace
}  // namespace quillo::test
