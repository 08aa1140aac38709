/*
 * Tests the Add Many dialog, opened by cmdAddMany on a main window whose spoof file holds one
 * entry, "old". RichUrls takes URLs one per line and txtref a referrer shared by all of them.
 * ChkRefUrl makes each line its own referrer, cut at "?", and chkDfull makes each line its own
 * description. Add appends one entry per line, closes the dialog and empties both text fields.
 * added() drops the first entry, so the expectations list only what the dialog made. Further tests
 * cover line breaks typed with Shift+Enter, the 4096-character cut, the Close button against the
 * close box, and where Paste1 puts the clipboard's text.
 */
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "tests/support/window_fixture.h"
#include "ui/AddMany.h"
#include "ui/Unit1.h"

namespace quillo::test {
namespace {

class AddManyTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        writeSpoofFile("old;http://old.example/;r\r\n");
        showMainWindow();
    }
    // Relies on "old" staying first in the catalogue, which each case keeps by deleting only from
    // index 1 onward.
    std::vector<std::string> added() {
        std::vector<std::string> all = entries();
        all.erase(all.begin());
        return all;
    }
};

TEST_F(AddManyTest, EachLineBecomesOneEntry) {
    // `name` labels the failures; the two flags are the check boxes' states; `entries` are the
    // entries the dialog must add, in order.
    struct Case {
        const char* name;
        QString urls;
        QString referrer;
        bool refIsUrl, fullDescription;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"empty box", "", "http://r.example/", false, false, {}},
        {"shared referrer, cut",
         "http://www.example.com/index.html",
         "http://ref.example/page?id=1",
         false,
         false,
         {"example|http://www.example.com/index.html|http://ref.example/page"}},
        {"final line break gives no line",
         "http://a.example/x.html\nhttp://b.example/\n",
         "",
         false,
         false,
         {"a|http://a.example/x.html|", "b|http://b.example/|"}},
        {"two final line breaks give an empty entry",
         "a.example\n\n",
         "r",
         false,
         false,
         {"a|a.example|r", "||r"}},
        {"one line break alone", "\n", "r", false, false, {"||r"}},
        {"empty line between",
         "a.example\n\nb.example",
         "",
         false,
         false,
         {"a|a.example|", "||", "b|b.example|"}},
        {"ref = url, field ignored",
         "http://www.example.com/a.html?x=1",
         "http://ignored.example/",
         true,
         false,
         {"example|http://www.example.com/a.html?x=1|http://www.example.com/a.html"}},
        {"full url as description, blanks kept",
         "  http://e.example/p?q=1 ",
         "",
         false,
         true,
         {"  http://e.example/p?q=1 |  http://e.example/p?q=1 |"}},
        {"duplicates kept", "x.y\nx.y", "", true, true, {"x.y|x.y|x.y", "x.y|x.y|x.y"}},
        {"a line separator ends a line",
         QString("a.example") + QChar(0x2028) + "b.example" + QChar(0x2028),
         "r",
         false,
         true,
         {"a.example|a.example|r", "b.example|b.example|r"}},
        {"a paragraph separator ends a line",
         QString("a.example") + QChar(0x2029) + QChar(0x2028) + "b.example",
         "r",
         false,
         true,
         {"a.example|a.example|r", "||r", "b.example|b.example|r"}},
    };
    for (const Case& c : cases) {
        // Back to the single "old" entry before each case: entry 1 is selected and deleted until
        // only one is left.
        while (Form1->catalogue().count() > 1) {
            Form1->ComboBox1->setCurrentIndex(1);
            Form1->catalogue().deleteSelected();
        }
        // Entry 0 is selected before Add, so the check at the end of the pass shows that Add
        // leaves the selection where it was.
        Form1->ComboBox1->setCurrentIndex(0);
        withModalDialog([] { QTest::mouseClick(Form1->cmdAddMany, Qt::LeftButton); },
                        [&](QWidget*) {
                            FrmAddMany->RichUrls->setPlainText(c.urls);
                            FrmAddMany->txtref->setText(c.referrer);
                            FrmAddMany->ChkRefUrl->setChecked(c.refIsUrl);
                            FrmAddMany->chkDfull->setChecked(c.fullDescription);
                            QTest::mouseClick(FrmAddMany->Add, Qt::LeftButton);
                        });
        EXPECT_FALSE(FrmAddMany->isVisible()) << c.name;
        EXPECT_EQ(added(), c.entries) << c.name;
        // Add empties both text fields, but ChkRefUrl keeps the state the case gave it.
        EXPECT_TRUE(FrmAddMany->RichUrls->toPlainText().isEmpty()) << c.name;
        EXPECT_TRUE(FrmAddMany->txtref->text().isEmpty()) << c.name;
        EXPECT_EQ(FrmAddMany->ChkRefUrl->isChecked(), c.refIsUrl) << c.name;
        EXPECT_EQ(Form1->ComboBox1->currentIndex(), 0) << c.name;
    }
}

// Shift+Enter starts a new line as the box shows it: that is a line like any other.
TEST_F(AddManyTest, ShiftEnterInTheUrlBoxStartsANewEntry) {
    // Shift+Enter in the box inserts a line separator, not a paragraph break. That is the U+2028
    // case above, reached through the keyboard.
    withModalDialog([] { QTest::mouseClick(Form1->cmdAddMany, Qt::LeftButton); },
                    [&](QWidget*) {
                        FrmAddMany->RichUrls->setFocus();
                        QTest::keyClicks(FrmAddMany->RichUrls, "a.example");
                        QTest::keyClick(FrmAddMany->RichUrls, Qt::Key_Return, Qt::ShiftModifier);
                        QTest::keyClicks(FrmAddMany->RichUrls, "b.example");
                        FrmAddMany->ChkRefUrl->setChecked(true);
                        FrmAddMany->chkDfull->setChecked(true);
                        QTest::mouseClick(FrmAddMany->Add, Qt::LeftButton);
                        // Unchecked again after Add, because the check boxes keep their states
                        // into later showings of the dialog.
                        FrmAddMany->ChkRefUrl->setChecked(false);
                        FrmAddMany->chkDfull->setChecked(false);
                    });
    EXPECT_EQ(added(), (std::vector<std::string>{"a.example|a.example|a.example",
                                                 "b.example|b.example|b.example"}));
}

// The line has 20 ASCII characters and 5000 copies of U+00E9, 5020 in all. The stored target is
// its first 4096 characters, 20 ASCII and 4076 é, and it is compared as UTF-8 bytes. Entry 1 is
// the one added after "old".
TEST_F(AddManyTest, ALongLineIsCutTo4096Characters) {
    const QString line = "http://long.example/" + QString(5000, QChar(0x00E9));
    withModalDialog([] { QTest::mouseClick(Form1->cmdAddMany, Qt::LeftButton); },
                    [&](QWidget*) {
                        FrmAddMany->RichUrls->setPlainText(line);
                        FrmAddMany->chkDfull->setChecked(true);
                        QTest::mouseClick(FrmAddMany->Add, Qt::LeftButton);
                    });
    ASSERT_EQ(added().size(), 1u);
    EXPECT_EQ(Form1->catalogue().targets().read(1), line.left(4096).toStdString());
}

// Escape and Return in the referrer field must not close the dialog. Closing it by the close box
// stores nothing and keeps the box's text for the next showing. The Close button also stores
// nothing, but it empties the box.
TEST_F(AddManyTest, ClosingByTheCloseBoxStoresNothingAndKeepsTheText) {
    withModalDialog([] { QTest::mouseClick(Form1->cmdAddMany, Qt::LeftButton); },
                    [&](QWidget* dialog) {
                        FrmAddMany->RichUrls->setPlainText("a.example");
                        QTest::keyClick(FrmAddMany->txtref, Qt::Key_Escape);
                        QTest::keyClick(FrmAddMany->txtref, Qt::Key_Return);
                        EXPECT_TRUE(dialog->isVisible());
                        dialog->close();
                    });
    EXPECT_TRUE(added().empty());
    EXPECT_EQ(FrmAddMany->RichUrls->toPlainText(), "a.example");
    withModalDialog([] { QTest::mouseClick(Form1->cmdAddMany, Qt::LeftButton); },
                    [&](QWidget*) { QTest::mouseClick(FrmAddMany->CMDClose, Qt::LeftButton); });
    EXPECT_TRUE(added().empty());
    EXPECT_TRUE(FrmAddMany->RichUrls->toPlainText().isEmpty());
}

// The clipboard is filled before the dialog opens. Paste1 pastes into whichever of the two text
// fields has the focus, and does nothing while a button has it; the texts from the earlier pastes
// stay as they were.
TEST_F(AddManyTest, PasteGoesToTheControlThatHasTheFocus) {
    QApplication::clipboard()->setText("http://pasted.example/");
    withModalDialog([] { QTest::mouseClick(Form1->cmdAddMany, Qt::LeftButton); },
                    [&](QWidget*) {
                        FrmAddMany->txtref->setFocus();
                        FrmAddMany->Paste1->trigger();
                        EXPECT_EQ(FrmAddMany->txtref->text(), "http://pasted.example/");
                        EXPECT_TRUE(FrmAddMany->RichUrls->toPlainText().isEmpty());

                        FrmAddMany->RichUrls->setFocus();
                        FrmAddMany->Paste1->trigger();
                        EXPECT_EQ(FrmAddMany->RichUrls->toPlainText(), "http://pasted.example/");

                        FrmAddMany->Add->setFocus();  // a button takes nothing
                        FrmAddMany->Paste1->trigger();
                        EXPECT_EQ(FrmAddMany->RichUrls->toPlainText(), "http://pasted.example/");
                        EXPECT_EQ(FrmAddMany->txtref->text(), "http://pasted.example/");
                        // Ends the modal dialog from inside the callback, since no button is
                        // clicked here.
                        FrmAddMany->close();
                    });
}

}  // namespace
}  // namespace quillo::test
