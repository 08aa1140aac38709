#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "tests/support/window_fixture.h"
#include "ui/AddMany.h"
#include "ui/Unit1.h"
#include "ui/addedit.h"

namespace quillo::test {
namespace {

const std::string kThreeEntries =
    "one;http://one.example/;http://ref.example/a?x=1\r\n"
    "two;http://two.example/;http://ref.example/b\r\n"
    "three;http://three.example/;\r\n";

class MainWindowTest : public WindowTest {
protected:
    // Another window takes the focus and gives it back to the main window.
    void activateAgain() {
        frmAddEdit->show();
        frmAddEdit->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frmAddEdit, kWindowWaitMs));
        frmAddEdit->hide();
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1, kWindowWaitMs));
    }
};

// What a screen reader calls a control ("Add", "Spoof entries").
std::string nameOf(QWidget* control) {
    if (!control) return "no control";
    return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name).toStdString();
}

// Takes the addresses handed to the desktop instead of opening a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

TEST_F(MainWindowTest, FirstActivationListsTheFileOnceWithNothingSelected) {
    writeSpoofFile(kThreeEntries);
    showMainWindow();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Form1->ComboBox1->count(), 3);
    EXPECT_EQ(Form1->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(Form1->ComboBox1->itemText(1), "two");
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button1);

    // Another window takes the focus and gives it back: the file is not read again.
    activateAgain();
    EXPECT_EQ(Form1->ComboBox1->count(), 3);
}

TEST_F(MainWindowTest, NoFileSaysSoOnceAndTheFirstCloseWritesAnEmptyFile) {
    showMainWindow();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, quillo::ui::MessageKind::Information);
    EXPECT_EQ(messages[0].caption, "Information");
    EXPECT_EQ(messages[0].text, "No Spoofs.txt found");
    EXPECT_EQ(Form1->ComboBox1->count(), 0);
    EXPECT_EQ(namesIn("."), std::vector<std::string>{});
    EXPECT_TRUE(closeMainWindow());
    struct stat st;
    ASSERT_EQ(::stat("spoofs.txt", &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(MainWindowTest, CloseWritesEveryEntryWithCrLfEvenWhenNothingChanged) {
    writeSpoofFile("  one ; http://one.example/ ;r\nx  \r\n\r\n\t\r\ntwo;t\r");
    showMainWindow();
    EXPECT_TRUE(closeMainWindow());
    EXPECT_EQ(spoofFile(), "one ; http://one.example/ ;r\nx\r\ntwo;;t\r\n");
}

TEST_F(MainWindowTest, SpoofEditAndDeleteDoNothingWithoutASelection) {
    writeSpoofFile(kThreeEntries);
    showMainWindow();
    Form1->setBrowserHelper(folder.file("no-such-helper"));  // would raise if it were used
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QTest::mouseClick(Form1->Button3, Qt::LeftButton);  // no dialog: it would block here
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(frmAddEdit->isVisible());
    EXPECT_EQ(entries().size(), 3u);
    EXPECT_FALSE(Form1->EditMode);
}

TEST_F(MainWindowTest, DeleteRemovesTheSelectedEntryAndLeavesNoSelection) {
    writeSpoofFile(kThreeEntries);
    showMainWindow();
    Form1->ComboBox1->setCurrentIndex(1);
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"one|http://one.example/|http://ref.example/a?x=1",
                                        "three|http://three.example/|"}));
    EXPECT_EQ(Form1->ComboBox1->currentIndex(), -1);
    // The last entry too, and the only one left.
    Form1->ComboBox1->setCurrentIndex(1);
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    Form1->ComboBox1->setCurrentIndex(0);
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(Form1->StrTarget.Strings.count(), 0);
    EXPECT_EQ(Form1->StrRef.Strings.count(), 0);
    EXPECT_EQ(Form1->ComboBox1->currentIndex(), -1);
}

TEST_F(MainWindowTest, TypedTextNeverBecomesAnItem) {
    writeSpoofFile(kThreeEntries);
    showMainWindow();
    Form1->ComboBox1->setFocus();
    QTest::keyClicks(Form1->ComboBox1->lineEdit(), "typed text");
    QTest::keyClick(Form1->ComboBox1->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Form1->ComboBox1->count(), 3);
    EXPECT_EQ(entries().size(), 3u);
    EXPECT_EQ(Form1->ComboBox1->currentIndex(), -1);
}

TEST_F(MainWindowTest, AddingToAnEmptyListSelectsNothing) {
    writeSpoofFile("");
    showMainWindow();
    Form1->catalogue().appendEntry("first", "t", "r");
    EXPECT_EQ(Form1->ComboBox1->currentIndex(), -1);
}

TEST_F(MainWindowTest, AFailedSaveKeepsTheWindowOpenAndALaterCloseTriesAgain) {
    // A folder named spoofs.txt is no spoof file, and cannot be replaced by one.
    ASSERT_EQ(::mkdir("spoofs.txt", 0755), 0);
    showMainWindow();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "No Spoofs.txt found");
    Form1->catalogue().appendEntry("d", "t", "r");
    EXPECT_FALSE(closeMainWindow());
    EXPECT_TRUE(Form1->isVisible());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].kind, quillo::ui::MessageKind::Stop);
    EXPECT_EQ(messages[1].caption, "Ui_tests");  // the title comes from the executable's name
    EXPECT_EQ(messages[1].text, "Cannot create file spoofs.txt.");
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"spoofs.txt"});

    ASSERT_EQ(::rmdir("spoofs.txt"), 0);
    EXPECT_TRUE(closeMainWindow());
    EXPECT_EQ(spoofFile(), "d;t;r\r\n");
}

TEST_F(MainWindowTest, ARunThatNeverActivatedLeavesTheFileUntouched) {
    writeSpoofFile(kThreeEntries);
    Form1->close();
    EXPECT_EQ(spoofFile(), kThreeEntries);
    EXPECT_TRUE(messages.empty());
}

// A click and a screen reader's press action each hand the maker's address to the desktop
// once. The label takes no focus, so no key reaches it.
TEST_F(MainWindowTest, TheLabelOpensTheMakersAddressThroughDesktopServices) {
    UrlCatcher receiver;
    const QUrl address(QStringLiteral(QUILLO_MAKER_URL));
    QDesktopServices::setUrlHandler(address.scheme(), &receiver, "open");
    showMainWindow();
    EXPECT_EQ(Form1->Label1->text(), address.toString());
    EXPECT_EQ(Form1->Label1->focusPolicy(), Qt::NoFocus);
    const struct {
        const char* way;
        std::function<void()> press;
    } ways[] = {
        {"click", [] { QTest::mouseClick(Form1->Label1, Qt::LeftButton); }},
        {"press action",
         [] {
             QAccessibleActionInterface* link =
                 QAccessible::queryAccessibleInterface(Form1->Label1)->actionInterface();
             ASSERT_NE(link, nullptr);
             link->doAction(QAccessibleActionInterface::pressAction());
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        receiver.opened.clear();
        way.press();
        EXPECT_EQ(receiver.opened, QList<QUrl>{address});
    }
    QDesktopServices::unsetUrlHandler(address.scheme());
}

// From Spoof, where the focus is at start, the focus after each Tab and each Shift+Tab as the
// keyboard gives them to the focused control: round the commands both ways, never the label.
TEST_F(MainWindowTest, TabAndShiftTabGoRoundTheCommandsFromSpoof) {
    writeSpoofFile(kThreeEntries);
    showMainWindow();
    ASSERT_EQ(QApplication::focusWidget(), Form1->Button1);
    const Qt::Key tab = Qt::Key_Tab, back = Qt::Key_Backtab;
    const struct {
        Qt::Key key;
        QWidget* focus;
    } steps[] = {
        {tab, Form1->ComboBox1},  {tab, Form1->Button2},    {tab, Form1->Button3},
        {tab, Form1->Button4},    {tab, Form1->cmdAddMany}, {tab, Form1->Button1},
        {tab, Form1->ComboBox1},  {back, Form1->Button1},   {back, Form1->cmdAddMany},
        {back, Form1->Button4},   {back, Form1->Button3},   {back, Form1->Button2},
        {back, Form1->ComboBox1}, {back, Form1->Button1},   {back, Form1->cmdAddMany},
    };
    int step = 0;
    for (const auto& [key, focus] : steps) {
        SCOPED_TRACE("step " + std::to_string(++step) + (key == tab ? ", Tab" : ", Shift+Tab"));
        QTest::keyClick(QApplication::focusWidget(), key,
                        key == back ? Qt::ShiftModifier : Qt::NoModifier);
        ASSERT_EQ(QApplication::focusWidget(), focus)
            << "at " << nameOf(QApplication::focusWidget());
    }
}

// The captions and places are DialogLayoutTest's; here the rest of the window's design.
TEST_F(MainWindowTest, CursorsFontAndTabOrderAsDesigned) {
    EXPECT_EQ(Form1->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Form1->Button1->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(Form1->Label1->font().bold());
    EXPECT_FALSE(Form1->Button1->autoDefault());
    // Tab order: Spoof, the drop-down, Add, Edit, Delete, Add Many; the link is not in it.
    std::vector<QWidget*> chain;
    QWidget* at = Form1->Button1;
    do {
        if (at->parentWidget() == Form1 && (at->focusPolicy() & Qt::TabFocus)) chain.push_back(at);
        at = at->nextInFocusChain();
    } while (at != Form1->Button1 && chain.size() < 20);
    EXPECT_EQ(chain, (std::vector<QWidget*>{Form1->Button1, Form1->ComboBox1, Form1->Button2,
                                            Form1->Button3, Form1->Button4, Form1->cmdAddMany}));
}

// A lone LF is no line end: each entry that the load reads line feeds into is named once, in
// one information box, with the command that converts the file; the close writes what it
// always wrote.
TEST_F(MainWindowTest, EntriesThatHoldLineFeedsAreNamedOnceWithTheCommandThatConvertsTheFile) {
    const std::string many = [] {
        std::string text;
        for (int i = 1; i <= 12; ++i) text += "d" + std::to_string(i) + ";t;a\nb\r\n";
        return text;
    }();
    const struct {
        const char* name;
        std::string file;
        std::vector<std::string> named;  // the lines that name entries; none: no message
        std::string written;             // by the close
    } cases[] = {
        {"written on Linux",
         "a;http://x/1;http://r/\nb;http://x/2;http://r2/\n",
         {"entry 1: a"},
         "a;http://x/1;http://r/\nb;http://x/2;http://r2/\r\n"},
        {"CR LF", kThreeEntries, {}, kThreeEntries},
        {"CR alone", "one;t;r\rtwo;t;r\r", {}, "one;t;r\r\ntwo;t;r\r\n"},
        {"one line of four",
         "one;t;r\r\ntwo;t;r\nthree;t;r\r\nfour;t;r\r\n",
         {"entry 2: two"},
         "one;t;r\r\ntwo;t;r\nthree;t;r\r\nfour;t;r\r\n"},
        {"in the description",
         "x\ny;t;r\r\n;t\nu;r\r\n",
         {"entry 1: x", "entry 2: (no description)"},
         "x\ny;t;r\r\n;t\nu;r\r\n"},
        {"twelve",
         many,
         {"entry 1: d1", "entry 2: d2", "entry 3: d3", "entry 4: d4", "entry 5: d5", "entry 6: d6",
          "entry 7: d7", "entry 8: d8", "entry 9: d9", "entry 10: d10", "and 2 more"},
         many},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        messages.clear();
        writeSpoofFile(c.file);
        showMainWindow();
        if (c.named.empty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].kind, quillo::ui::MessageKind::Information);
            EXPECT_EQ(messages[0].caption, "Information");
            const QStringList paragraphs = messages[0].text.split("\n\n");
            ASSERT_EQ(paragraphs.size(), 4);
            EXPECT_TRUE(paragraphs[0].startsWith("spoofs.txt has lines that end in a line feed"));
            std::vector<std::string> named;
            for (const QString& line : paragraphs[1].split('\n'))
                named.push_back(line.toStdString());
            EXPECT_EQ(named, c.named);
            EXPECT_EQ(paragraphs[3], "unix2dos spoofs.txt");
        }
        // Another activation reads nothing and says nothing again.
        activateAgain();
        EXPECT_EQ(messages.size(), c.named.empty() ? 0u : 1u);
        EXPECT_TRUE(closeMainWindow());
        EXPECT_EQ(spoofFile(), c.written);
    }
}

// What the window does when the session ends it, in this process: the session manager's save,
// and the close a signal makes. No box is shown: what it would say goes to standard error.
class SessionSaveTest : public WindowTest {};

TEST_F(SessionSaveTest, TheSessionManagersSaveTellsOfTheBackupOnStandardError) {
    writeSpoofFile(kThreeEntries);
    showMainWindow();
    Form1->catalogue().appendEntry("d", "t", "r");
    writeSpoofFile("written meanwhile;t;r\r\n");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(Form1->saveForSession());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(messages.empty());
    EXPECT_NE(said.find("quillo: spoofs.txt was changed by another program"), std::string::npos)
        << said;
    EXPECT_EQ(spoofFile(), kThreeEntries + "d;t;r\r\n");
    EXPECT_EQ(readFile("spoofs.txt.bak"), "written meanwhile;t;r\r\n");
    EXPECT_TRUE(Form1->isVisible());
}

// A folder named spoofs.txt cannot be replaced: the window closes all the same.
TEST_F(SessionSaveTest, ACloseForTheSessionThatCannotSaveClosesAndSaysSo) {
    ASSERT_EQ(::mkdir("spoofs.txt", 0755), 0);
    showMainWindow();
    messages.clear();  // "No Spoofs.txt found"
    Form1->catalogue().appendEntry("d", "t", "r");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Form1->closeForSession());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(said,
              "quillo: Cannot create file spoofs.txt. The entries were not saved, and spoofs.txt "
              "keeps what it held.\n");
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"spoofs.txt"});
}

}  // namespace
}  // namespace quillo::test

#include "main_window_test.moc"
