/*
 * Tests the Add/Edit dialog as the user reaches it from the main window. Each test starts from a
 * spoof file holding one entry, "one", and opens the dialog modally through withModalDialog. It
 * clicks Button2 (Add) or Button3 (Edit) in the first callback and works the fields in the second.
 * Afterwards entries() is read back as "description|target|referrer". The tests pin how empty
 * fields are filled in, how a referrer is cut at its "?", and what OK, Cancel and the close box
 * leave behind. They also check that bytes which are not UTF-8 pass through an edit unchanged.
 */
#include <QApplication>
#include <QTest>

#include "tests/support/window_fixture.h"
#include "ui/Unit1.h"
#include "ui/addedit.h"

namespace quillo::test {
namespace {

class AddEditTest : public WindowTest {
protected:
    // WindowTest's own setup comes first; the spoof file is written before the main window is
    // shown, so the window starts with the single entry "one".
    void SetUp() override {
        WindowTest::SetUp();
        writeSpoofFile("one;http://one.example/;http://ref.example/a?x=1\r\n");
        showMainWindow();
    }
    // Types into the dialog's fields (empty texts are left as they are) and presses OK.
    void typeAndOk(const QString& description, const QString& target, const QString& referrer) {
        // keyClicks adds to whatever a field already holds, and the fields can keep text from an
        // earlier showing. A case therefore relies on the previous OK having emptied them (checked
        // at the end of each pass).
        if (!description.isEmpty()) QTest::keyClicks(frmAddEdit->TxtDescription, description);
        if (!target.isEmpty()) QTest::keyClicks(frmAddEdit->TargetURL, target);
        if (!referrer.isEmpty()) QTest::keyClicks(frmAddEdit->txtREF, referrer);
        QTest::mouseClick(frmAddEdit->cmdOK, Qt::LeftButton);
    }
};

TEST_F(AddEditTest, AddFillsInEmptyFieldsAndStoresTheReferrerCut) {
    // A case gives what is typed into the three fields and the entry that Add must store from
    // them.
    struct Case {
        QString description, target, referrer;
        std::string stored;
    };
    const Case cases[] = {
        {"", "http://www.example.com/list.html?page=2", "",
         "example|http://www.example.com/list.html?page=2|http://www.example.com/list.html"},
        {"", "http://localhost/", "", "|http://localhost/|http://localhost/"},
        {"Mine", "  spaced  ", "http://r.example/p?q", "Mine|  spaced  |http://r.example/p"},
        {"", "t", "?only-a-query", "|t|"},
    };
    // The cases run one after another on the same catalogue, so back() is the entry this case
    // added, and the count after four cases is 1 + 4.
    for (const Case& c : cases) {
        withModalDialog([] { QTest::mouseClick(Form1->Button2, Qt::LeftButton); },
                        [&](QWidget*) { typeAndOk(c.description, c.target, c.referrer); });
        EXPECT_FALSE(frmAddEdit->isVisible());
        EXPECT_EQ(entries().back(), c.stored);
        EXPECT_TRUE(frmAddEdit->TargetURL->text().isEmpty());
    }
    EXPECT_EQ(entries().size(), 5u);
    // After an Add no entry of the combo box is left selected.
    EXPECT_EQ(Form1->ComboBox1->currentIndex(), -1);
}

// Return and Escape typed into a field must not close the dialog. OK with an empty target must
// neither close it nor touch the other fields. In particular the referrer is not filled in, and no
// message is shown.
TEST_F(AddEditTest, OkWithAnEmptyTargetDoesNothingAndEnterOrEscapeDoNotClose) {
    withModalDialog([] { QTest::mouseClick(Form1->Button2, Qt::LeftButton); },
                    [&](QWidget* dialog) {
                        QTest::keyClicks(frmAddEdit->TxtDescription, "kept");
                        QTest::keyClick(frmAddEdit->TxtDescription, Qt::Key_Return);
                        QTest::keyClick(frmAddEdit->TxtDescription, Qt::Key_Escape);
                        QTest::mouseClick(frmAddEdit->cmdOK, Qt::LeftButton);
                        EXPECT_TRUE(dialog->isVisible());
                        EXPECT_EQ(frmAddEdit->TxtDescription->text(), "kept");
                        EXPECT_TRUE(frmAddEdit->txtREF->text().isEmpty());
                    });
    EXPECT_EQ(entries().size(), 1u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(AddEditTest, EditShowsTheEntryAndReplacesItInPlaceLeavingNoSelection) {
    Form1->catalogue().appendEntry("two", "http://two.example/", "r2");
    Form1->ComboBox1->setCurrentIndex(0);
    withModalDialog([] { QTest::mouseClick(Form1->Button3, Qt::LeftButton); },
                    [&](QWidget*) {
                        EXPECT_EQ(frmAddEdit->TxtDescription->text(), "one");
                        EXPECT_EQ(frmAddEdit->TargetURL->text(), "http://one.example/");
                        EXPECT_EQ(frmAddEdit->txtREF->text(), "http://ref.example/a?x=1");
                        frmAddEdit->txtREF->clear();  // becomes the target, cut
                        QTest::keyClicks(frmAddEdit->TargetURL, "?id=3");
                        QTest::mouseClick(frmAddEdit->cmdOK, Qt::LeftButton);
                    });
    // The main window is still in edit mode after OK.
    EXPECT_TRUE(Form1->EditMode);
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"one|http://one.example/?id=3|http://one.example/",
                                        "two|http://two.example/|r2"}));
    EXPECT_EQ(Form1->ComboBox1->currentIndex(), -1);
}

// Closing the Edit dialog by its close box keeps its texts, and the next Add opens with them while
// not in edit mode. OK then appends a copy whose referrer loses "?x=1". Cancel, unlike the close
// box, empties the fields and stores nothing.
TEST_F(AddEditTest, ClosingByTheCloseBoxKeepsTheTextForTheNextAdd) {
    Form1->ComboBox1->setCurrentIndex(0);
    withModalDialog([] { QTest::mouseClick(Form1->Button3, Qt::LeftButton); },
                    [&](QWidget* dialog) { dialog->close(); });
    // The next "Add" starts with the edited entry's texts; OK stores a copy.
    withModalDialog([] { QTest::mouseClick(Form1->Button2, Qt::LeftButton); },
                    [&](QWidget*) {
                        EXPECT_FALSE(Form1->EditMode);
                        EXPECT_EQ(frmAddEdit->TxtDescription->text(), "one");
                        QTest::mouseClick(frmAddEdit->cmdOK, Qt::LeftButton);
                    });
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"one|http://one.example/|http://ref.example/a?x=1",
                                        "one|http://one.example/|http://ref.example/a"}));
    // Cancel clears the fields.
    withModalDialog([] { QTest::mouseClick(Form1->Button2, Qt::LeftButton); },
                    [&](QWidget*) {
                        QTest::keyClicks(frmAddEdit->TargetURL, "typed");
                        QTest::mouseClick(frmAddEdit->CmdCancel, Qt::LeftButton);
                    });
    EXPECT_TRUE(frmAddEdit->TargetURL->text().isEmpty());
    EXPECT_EQ(entries().size(), 2u);
}

// The description, target and referrer hold bytes that are not valid UTF-8, and the target has a
// 40000-byte tail. Index 1 is this entry, after "one". OK with no changes must write every byte
// back. The referrer has no "?", so nothing is cut from it.
TEST_F(AddEditTest, BytesThatAreNotUtf8SurviveAnEditWithoutChanges) {
    const std::string description = "caf\xE9";
    const std::string target = std::string("http://x.example/\xFF\xFE") + std::string(40000, 'a');
    Form1->catalogue().appendEntry(description, target, "http://r.example/\xA0");
    Form1->ComboBox1->setCurrentIndex(1);
    withModalDialog([] { QTest::mouseClick(Form1->Button3, Qt::LeftButton); },
                    [&](QWidget*) { QTest::mouseClick(frmAddEdit->cmdOK, Qt::LeftButton); });
    EXPECT_EQ(entries().back(), description + "|" + target + "|http://r.example/\xA0");
}

}  // namespace
}  // namespace quillo::test
