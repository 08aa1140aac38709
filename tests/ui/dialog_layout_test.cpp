/*
 * Checks the two dialogs and the main window against their laid-out design. It covers titles,
 * positions and client sizes, each control's caption and bounds through expectControls, the bold
 * labels, the tab order and the focus the dialog first gives. It also tests behaviour that belongs
 * to that design. Enter presses only a focused button, the Add Many check boxes keep their states,
 * and edit mode treats OK and Cancel in its own way. Last, it tests how quillo::ui::boundsInside
 * moves a window into a work area, both directly and on a screen scaled by 2. That last test is
 * skipped unless the scale is 2.
 */
#include <QApplication>
#include <QScreen>
#include <QTest>

#include "tests/support/layout_check.h"
#include "tests/support/window_fixture.h"
#include "ui/AddMany.h"
#include "ui/Unit1.h"
#include "ui/addedit.h"

namespace quillo::test {
namespace {

// A classic window frame at 96 dots per inch: 4 pixels a side and a 19-pixel title bar, so
// the client area is the outer bounds less 8 by 27.
QSize clientOf(int outerWidth, int outerHeight) { return {outerWidth - 8, outerHeight - 27}; }

// The keyboard focus once the dialog has become the active window (a busy machine may take a
// while to activate it).
void expectFirstFocus(QWidget* dialog, QWidget* first) {
    // Waits up to 20 seconds for the dialog to become active; if it never does, the focus is not
    // compared at all.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, 20000));
    EXPECT_EQ(QApplication::focusWidget(), first);
}

class DialogLayoutTest : public WindowTest {
protected:
    // The screen is checked before WindowTest's setup, so on a screen too small the test stops
    // with the hint before any window is made.
    void SetUp() override {
        // The laid-out places hold on a screen that has room for them; ctest gives these tests
        // one of 1600x1000 (tests/ui/CMakeLists.txt), Qt's offscreen platform alone 800x800.
        ASSERT_TRUE(
            QGuiApplication::primaryScreen()->availableGeometry().contains(QRect(0, 0, 1024, 768)))
            << "a screen too small for the windows' places: run through ctest, or with "
               "QT_QPA_PLATFORM=offscreen:configfile=tests/ui/desktop_screen.json";
        WindowTest::SetUp();
        // The same one-entry spoof file as the Add/Edit tests, so the edit-mode test below starts
        // from a referrer that holds a "?".
        writeSpoofFile("one;http://one.example/;http://ref.example/a?x=1\r\n");
        showMainWindow();
    }
};

// Worked size: clientOf(591, 212) gives 583 by 185. Label3 sits at x 24, further in than the other
// two labels, as laid out.
TEST_F(DialogLayoutTest, AddEditAsDesigned) {
    TfrmAddEdit* d = frmAddEdit;
    EXPECT_EQ(d->windowTitle(), " Add /Edit");
    EXPECT_EQ(d->pos(), QPoint(263, 369));
    EXPECT_EQ(d->size(), clientOf(591, 212));
    expectControls({
        {"Label1", d->Label1, "Description", {8, 32, 0, 0}},
        {"Label2", d->Label2, "Target URL", {8, 72, 0, 0}},
        {"Label3", d->Label3, "Referall", {24, 112, 0, 0}},
        {"TxtDescription", d->TxtDescription, "", {104, 32, 465, 21}},
        {"TargetURL", d->TargetURL, "", {104, 72, 465, 21}},
        {"txtREF", d->txtREF, "", {104, 112, 465, 21}},
        {"cmdOK", d->cmdOK, "OK", {176, 152, 75, 25}},
        {"CmdCancel", d->CmdCancel, "Cancel", {312, 152, 75, 25}},
    });
    for (QLabel* label : {d->Label1, d->Label2, d->Label3}) EXPECT_TRUE(label->font().bold());
    // The Tab chain from the description field runs down the three fields, then to OK and Cancel.
    EXPECT_EQ(tabChain(d, d->TxtDescription),
              (std::vector<QWidget*>{d->TxtDescription, d->TargetURL, d->txtREF, d->cmdOK,
                                     d->CmdCancel}));
    // On the dialog's first showing through Add, the description field has the focus.
    withModalDialog([] { QTest::mouseClick(Form1->Button2, Qt::LeftButton); },
                    [&](QWidget* dialog) { expectFirstFocus(dialog, d->TxtDescription); });
}

// Worked size: clientOf(546, 354) gives 538 by 327. The Tab chain and the first focus both start
// at the Add button, not at the URL box. Paste1 carries no shortcut of its own.
TEST_F(DialogLayoutTest, AddManyAsDesigned) {
    TFrmAddMany* d = FrmAddMany;
    EXPECT_EQ(d->windowTitle(), "Add Many");
    EXPECT_EQ(d->pos(), QPoint(244, 231));
    EXPECT_EQ(d->size(), clientOf(546, 354));
    expectControls({
        {"Label1", d->Label1, "Refferer", {236, 16, 0, 0}},
        {"txtref", d->txtref, "", {8, 40, 521, 21}},
        {"Label2", d->Label2, "URL's", {248, 72, 0, 0}},
        {"RichUrls", d->RichUrls, "", {8, 96, 521, 185}},
        {"ChkRefUrl", d->ChkRefUrl, "Ref = URL", {32, 296, 97, 17}},
        {"Add", d->Add, "Add", {179, 296, 75, 25}},
        {"CMDClose", d->CMDClose, "Close", {283, 296, 75, 25}},
        {"chkDfull", d->chkDfull, "Description=Full Url", {384, 296, 129, 17}},
    });
    for (QLabel* label : {d->Label1, d->Label2}) EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(d->Paste1->text(), "Paste");
    EXPECT_TRUE(d->Paste1->shortcut().isEmpty());
    EXPECT_EQ(tabChain(d, d->Add), (std::vector<QWidget*>{d->Add, d->CMDClose, d->RichUrls,
                                                          d->txtref, d->ChkRefUrl, d->chkDfull}));
    withModalDialog([] { QTest::mouseClick(Form1->cmdAddMany, Qt::LeftButton); },
                    [&](QWidget* dialog) { expectFirstFocus(dialog, d->Add); });
}

// "Quillo v 2.3 " has 13 characters, so mid(13) is what follows the version, and it must hold more
// than blanks.
TEST_F(DialogLayoutTest, MainWindowCaptionsAndPlaces) {
    const QString title = Form1->windowTitle();
    EXPECT_TRUE(title.startsWith("Quillo v 2.3 "));
    EXPECT_FALSE(title.mid(13).trimmed().isEmpty()) << "no credit after the version";
    EXPECT_EQ(Form1->pos(), QPoint(221, 286));
    // clientOf(663, 119) gives 655 by 92 for the main window.
    EXPECT_EQ(Form1->size(), clientOf(663, 119));
    expectControls({
        {"Label1", Form1->Label1, QStringLiteral(QUILLO_MAKER_URL), {216, 8, 0, 0}},
        {"Button1", Form1->Button1, "Spoof", {576, 32, 75, 25}},
        {"ComboBox1", Form1->ComboBox1, "", {8, 32, 561, 21}},
        {"Button2", Form1->Button2, "Add", {226, 64, 75, 25}},
        {"Button3", Form1->Button3, "Edit", {314, 64, 75, 25}},
        {"Button4", Form1->Button4, "Delete", {402, 64, 75, 25}},
        {"cmdAddMany", Form1->cmdAddMany, "Add Many", {144, 64, 75, 25}},
    });
}

// Enter presses a button only while that button has the focus; Enter in a field presses
// nothing, in either dialog.
TEST_F(DialogLayoutTest, EnterPressesTheFocusedButtonAndNothingInAField) {
    // Return in each field leaves the dialog open and adds nothing. With OK focused, Return adds
    // "enter", the host's middle part, with the target as referrer.
    withModalDialog([] { QTest::mouseClick(Form1->Button2, Qt::LeftButton); },
                    [&](QWidget* dialog) {
                        QTest::keyClicks(frmAddEdit->TargetURL, "http://enter.example/");
                        for (QWidget* field : {frmAddEdit->TxtDescription, frmAddEdit->TargetURL,
                                               frmAddEdit->txtREF})
                            QTest::keyClick(field, Qt::Key_Return);
                        EXPECT_TRUE(dialog->isVisible());
                        EXPECT_EQ(entries().size(), 1u);
                        frmAddEdit->cmdOK->setFocus();
                        QTest::keyClick(frmAddEdit->cmdOK, Qt::Key_Return);
                        EXPECT_FALSE(dialog->isVisible());
                    });
    EXPECT_EQ(entries().back(), "enter|http://enter.example/|http://enter.example/");

    // Return on a focused Cancel closes the dialog without adding; the count stays at 2.
    withModalDialog([] { QTest::mouseClick(Form1->Button2, Qt::LeftButton); },
                    [&](QWidget* dialog) {
                        QTest::keyClicks(frmAddEdit->TargetURL, "typed");
                        frmAddEdit->CmdCancel->setFocus();
                        QTest::keyClick(frmAddEdit->CmdCancel, Qt::Key_Return);
                        EXPECT_FALSE(dialog->isVisible());
                    });
    EXPECT_EQ(entries().size(), 2u);

    // In Add Many too, Return in the referrer field does nothing, while Return on a focused Add
    // adds the one line, making 3 entries.
    withModalDialog([] { QTest::mouseClick(Form1->cmdAddMany, Qt::LeftButton); },
                    [&](QWidget* dialog) {
                        FrmAddMany->RichUrls->setPlainText("http://many.example/");
                        QTest::keyClick(FrmAddMany->txtref, Qt::Key_Return);
                        EXPECT_TRUE(dialog->isVisible());
                        EXPECT_EQ(entries().size(), 2u);
                        FrmAddMany->Add->setFocus();
                        QTest::keyClick(FrmAddMany->Add, Qt::Key_Return);
                        EXPECT_FALSE(dialog->isVisible());
                    });
    EXPECT_EQ(entries().size(), 3u);
}

// The check boxes keep what the user gave them across Add, Close, the close box and the next
// showing.
TEST_F(DialogLayoutTest, AddManyCheckBoxesKeepTheirStates) {
    // A captureless lambda turns into this function pointer; the button is looked up when the step
    // runs, not when the table is built.
    struct Step {
        const char* name;
        QAbstractButton* (*closer)();  // null: the close box
    };
    const Step steps[] = {
        {"Add", [] { return static_cast<QAbstractButton*>(FrmAddMany->Add); }},
        {"Close", [] { return static_cast<QAbstractButton*>(FrmAddMany->CMDClose); }},
        {"close box", nullptr},
    };
    // Each pass gives the two boxes opposite states, so a box that lost its state or took the
    // other's would show. Every closing is followed by a fresh showing that reads the states back.
    for (bool refIsUrl : {true, false}) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.name) + (refIsUrl ? ", Ref = URL" : ", full url"));
            withModalDialog([] { QTest::mouseClick(Form1->cmdAddMany, Qt::LeftButton); },
                            [&](QWidget* dialog) {
                                FrmAddMany->ChkRefUrl->setChecked(refIsUrl);
                                FrmAddMany->chkDfull->setChecked(!refIsUrl);
                                if (step.closer)
                                    QTest::mouseClick(step.closer(), Qt::LeftButton);
                                else
                                    dialog->close();
                            });
            withModalDialog([] { QTest::mouseClick(Form1->cmdAddMany, Qt::LeftButton); },
                            [&](QWidget* dialog) {
                                EXPECT_EQ(FrmAddMany->ChkRefUrl->isChecked(), refIsUrl);
                                EXPECT_EQ(FrmAddMany->chkDfull->isChecked(), !refIsUrl);
                                dialog->close();
                            });
        }
    }
}

// Edit mode: an emptied target makes OK do nothing, Cancel leaves the entry as it was, and OK
// with nothing changed still cuts a referrer that holds a "?".
TEST_F(DialogLayoutTest, EditModeEmptiedTargetCancelAndUnchangedOk) {
    // Entry 0 as read from the file, its referrer still holding "?x=1".
    const std::string asRead = "one|http://one.example/|http://ref.example/a?x=1";
    Form1->ComboBox1->setCurrentIndex(0);
    withModalDialog([] { QTest::mouseClick(Form1->Button3, Qt::LeftButton); },
                    [&](QWidget* dialog) {
                        // With the target emptied, OK keeps the dialog open with the other fields
                        // untouched, and Cancel leaves the stored entry as read, with no message.
                        frmAddEdit->TargetURL->clear();
                        QTest::mouseClick(frmAddEdit->cmdOK, Qt::LeftButton);
                        EXPECT_TRUE(dialog->isVisible());
                        EXPECT_EQ(frmAddEdit->TxtDescription->text(), "one");
                        EXPECT_EQ(frmAddEdit->txtREF->text(), "http://ref.example/a?x=1");
                        QTest::mouseClick(frmAddEdit->CmdCancel, Qt::LeftButton);
                    });
    EXPECT_EQ(entries(), std::vector<std::string>{asRead});
    EXPECT_TRUE(messages.empty());

    // Selected again, since an edit leaves no entry of the combo box selected.
    Form1->ComboBox1->setCurrentIndex(0);
    withModalDialog([] { QTest::mouseClick(Form1->Button3, Qt::LeftButton); },
                    [&](QWidget*) { QTest::mouseClick(frmAddEdit->cmdOK, Qt::LeftButton); });
    EXPECT_EQ(entries(), std::vector<std::string>{"one|http://one.example/|http://ref.example/a"});
}

// A window keeps its laid-out place where it fits the work area, and is moved in as little as
// it takes where it does not.
TEST(WindowPlace, TheLaidOutPlaceWhereItFitsElseMovedInsideTheWorkArea) {
    // The main window's laid-out bounds, which each case moves into the work area.
    const QRect mainWindow(221, 286, 663, 119);
    // Traced: at scale 2 the area is 800 wide and the window's right edge 221 + 663 = 884 passes
    // it, so x becomes 800 − 663 = 137. In a 360-high area y becomes 360 − 119 = 241. A screen
    // ending at x 0 gives x = −663. An area smaller than the window takes its top-left corner, and
    // the size is kept.
    const struct {
        const char* name;
        QRect area, placed;
    } cases[] = {
        {"a 1600x1000 screen", {0, 0, 1600, 1000}, mainWindow},
        {"exactly its size", {221, 286, 663, 119}, mainWindow},
        {"1600x1000 at a scale of 2", {0, 0, 800, 500}, {137, 286, 663, 119}},
        {"too short", {0, 0, 1024, 360}, {221, 241, 663, 119}},
        {"a panel at the top", {0, 300, 1600, 700}, {221, 300, 663, 119}},
        {"a dock on the left", {240, 0, 1360, 1000}, {240, 286, 663, 119}},
        {"a second screen to the left", {-1280, 0, 1280, 1024}, {-663, 286, 663, 119}},
        {"smaller than the window", {10, 20, 600, 100}, {10, 20, 663, 119}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quillo::ui::boundsInside(mainWindow, c.area), c.placed);
    }
}

// Runs in its own ctest entry (ui_tests_scale_2), on a 1600x1000 screen at QT_SCALE_FACTOR=2,
// where the main window's laid-out place would put Spoof past the screen's right edge.
class ScaledScreenTest : public WindowTest {
protected:
    // Skipped before WindowTest's setup, so nothing is made on an ordinary run.
    void SetUp() override {
        if (QGuiApplication::primaryScreen()->devicePixelRatio() != 2)
            GTEST_SKIP() << "runs at a scale of 2 in its own ctest entry";
        WindowTest::SetUp();
    }
};

TEST_F(ScaledScreenTest, EveryWindowAndTheSpoofButtonLieOnTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // 1600x1000 at a device pixel ratio of 2 gives 800 by 500 in logical pixels.
    ASSERT_EQ(area, QRect(0, 0, 800, 500));
    showMainWindow();
    // Moved left just enough; its top kept.
    EXPECT_EQ(Form1->pos(), QPoint(137, 286));
    // The Spoof button's bounds in screen coordinates, from its top-left corner mapped to global.
    const QRect spoof(Form1->Button1->mapToGlobal(QPoint(0, 0)), Form1->Button1->size());
    EXPECT_TRUE(area.contains(spoof)) << spoof.x() << "," << spoof.y();
    // All three windows, not only the main one, must lie inside the work area.
    for (QWidget* window : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(frmAddEdit),
                            static_cast<QWidget*>(FrmAddMany)}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        EXPECT_TRUE(area.contains(QRect(window->pos(), window->size())));
    }
}

}  // namespace
}  // namespace quillo::test
