/*
 * Checks the layers under the main window. Bytes turned into shown text and back must come back
 * unchanged, error texts gain a full stop and take a title from the executable's name, boxes show
 * plain text, and replacing the drop-down's selection clears it. Tests that need the window derive
 * from WindowTest, which gives Form1, the spoof-file helpers and the recorded messages; each
 * writes spoofs.txt before showMainWindow, which does the load. The unprivileged group skips under
 * root.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QMessageBox>
#include <random>

#include "tests/support/window_fixture.h"
#include "ui/Unit1.h"
#include "ui/exception_handler.h"
#include "ui/text_bytes.h"

namespace quillo::test {

using quillo::ui::toBytes;
using quillo::ui::toText;

namespace {

TEST(TextBytes, AnyBytesComeBackUnchanged) {
    // The fixed seed makes all 2000 rounds repeat exactly. Lengths cycle through 0 to 39 by round
    // % 40, so the empty string is tried at rounds 0, 40 and so on.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(static_cast<size_t>(round % 40), '\0');
        for (char& c : bytes) c = static_cast<char>(byte(random));
        ASSERT_EQ(toBytes(toText(bytes)), bytes);
    }
    // Edges of well-formed UTF-8: overlong forms, surrogates, beyond U+10FFFF, cut sequences.
    for (const std::string bytes :
         {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xF0"}) {
        EXPECT_EQ(toBytes(toText(bytes)), bytes);
        // Equal sizes show that each byte of these ill-formed sequences becomes exactly one
        // character, rather than a run of bytes collapsing into fewer.
        EXPECT_EQ(toText(bytes).size(), static_cast<qsizetype>(bytes.size()));
    }
}

TEST(TextBytes, Utf8IsShownAsTheCharactersItEncodes) {
    EXPECT_EQ(toText("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"),
              QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
    // Well-formed UTF-8 leaves as the same bytes, so text typed in the window is saved as UTF-8.
    EXPECT_EQ(toBytes(QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80")), "\xC3\xA9\xF0\x9F\x98\x80");
}

// A full stop is added only when the last character sorts after '.'. For example, "Error 5" ends
// in '5', which sorts after '.', so it gains one; "Done." ends in '.' itself and is left alone.
// Empty text stays empty.
TEST(DefaultHandler, AddsAFullStopAfterCharactersThatSortAfterIt) {
    EXPECT_EQ(quillo::ui::errorText("Cannot create file spoofs.txt"),
              "Cannot create file spoofs.txt.");
    EXPECT_EQ(quillo::ui::errorText("List index out of bounds (3)"),
              "List index out of bounds (3)");  // ')' sorts before '.'
    EXPECT_EQ(quillo::ui::errorText("Done."), "Done.");
    EXPECT_EQ(quillo::ui::errorText("Error 5"), "Error 5.");
    EXPECT_EQ(quillo::ui::errorText(""), "");
}

TEST(DefaultHandler, TitleComesFromTheExecutableName) {
    // Only the last path part counts, cut at its first dot and then capitalised:
    // "/opt/x.y/QUILLO.bin.old" gives "QUILLO", then "Quillo". The dot in "x.y" is ignored.
    EXPECT_EQ(quillo::ui::titleFromExecutable("/usr/bin/quillo"), "Quillo");
    EXPECT_EQ(quillo::ui::titleFromExecutable("/opt/x.y/QUILLO.bin.old"), "Quillo");
    EXPECT_EQ(quillo::ui::titleFromExecutable("ui_tests"), "Ui_tests");
}

class MessageBoxTest : public WindowTest {};

// A message may name a folder or quote an entry, whose bytes can look like markup: a box shows
// its text as it is.
TEST_F(MessageBoxTest, ABoxShowsItsTextAsPlainText) {
    const QString text = "kept as /tmp/<img src=x>/<a href=\"y\">spoofs.txt.bak</a>.";
    for (const auto kind : {quillo::ui::MessageKind::Information, quillo::ui::MessageKind::Stop}) {
        // An empty sink lets showMessage open a real box. The recorder it returns is put back
        // after each kind, so later checks of messages still see reports.
        const quillo::ui::MessageSink recorder = quillo::ui::setMessageSink({});
        Qt::TextFormat format = Qt::AutoText;
        QString shown;
        // The first callback blocks in the box's own loop while the second inspects the box. An
        // ASSERT in the second leaves only that callback.
        withModalDialog([&] { quillo::ui::showMessage(nullptr, kind, "Information", text); },
                        [&](QWidget* dialog) {
                            auto* box = qobject_cast<QMessageBox*>(dialog);
                            ASSERT_NE(box, nullptr);
                            format = box->textFormat();
                            shown = box->text();
                        });
        quillo::ui::setMessageSink(recorder);
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(shown, text);
    }
}

class DropDownTest : public WindowTest {};

TEST_F(DropDownTest, ReplacingTheSelectedItemLeavesNoSelectionAndTheTypedTextAlone) {
    writeSpoofFile("a;t;r\r\nb;t;r\r\n");
    showMainWindow();
    Form1->ComboBox1->setCurrentIndex(1);
    Form1->ComboBox1->setEditText("typed");
    Form1->catalogue().replaceSelected("B", "T", "R");
    EXPECT_EQ(Form1->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(Form1->ComboBox1->currentText(), "typed");
    EXPECT_EQ(Form1->ComboBox1->itemText(1), "B");
    // The only item, replaced: the insertion into the emptied list selects nothing either.
    Form1->ComboBox1->setCurrentIndex(0);
    Form1->catalogue().deleteSelected();
    // On the now empty list, index 0 cannot be selected, so replaceSelected inserts the entry
    // instead of replacing one.
    Form1->ComboBox1->setCurrentIndex(0);
    Form1->catalogue().replaceSelected("only", "t", "r");
    EXPECT_EQ(Form1->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(entries(), std::vector<std::string>{"only|t|r"});
}

// Root ignores permission bits; these run as an unprivileged user (ui_tests_unprivileged).
class UnprivilegedTest : public WindowTest {
protected:
    void SetUp() override {
        if (::geteuid() == 0) GTEST_SKIP() << "runs as an unprivileged user in its own ctest entry";
        WindowTest::SetUp();
    }
};

TEST_F(UnprivilegedTest, AReadOnlyFileLoadsButTheCloseIsRefusedAndTheFileKept) {
    writeSpoofFile("a;t;r\r\n");
    // Mode 0444 lets the load read the file but makes the save fail. The single message expected
    // shows that the load itself reported nothing.
    ASSERT_EQ(::chmod("spoofs.txt", 0444), 0);
    showMainWindow();
    EXPECT_EQ(entries(), std::vector<std::string>{"a|t|r"});
    Form1->catalogue().appendEntry("b", "t", "r");
    EXPECT_FALSE(closeMainWindow());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Cannot create file spoofs.txt.");
    EXPECT_EQ(spoofFile(), "a;t;r\r\n");
    // Once the file is writable again, the same close is retried and succeeds.
    ASSERT_EQ(::chmod("spoofs.txt", 0644), 0);
    EXPECT_TRUE(closeMainWindow());
}

// Nothing changed, so nothing to write: the window closes, where a write would be refused.
TEST_F(UnprivilegedTest, AnUnchangedCatalogueClosesFromAReadOnlyFileAndFolder) {
    writeSpoofFile("a;t;r\r\n");
    ASSERT_EQ(::chmod("spoofs.txt", 0444), 0);
    // With the folder at 0555 no file can be created there, so the close passes only if it writes
    // nothing.
    ASSERT_EQ(::chmod(".", 0555), 0);
    showMainWindow();
    EXPECT_TRUE(closeMainWindow());
    ASSERT_EQ(::chmod(".", 0755), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(spoofFile(), "a;t;r\r\n");
}

TEST_F(UnprivilegedTest, AFileThatCouldNotBeReadIsKeptAsABackupWhenTheNewOneIsWritten) {
    writeSpoofFile("unread;entries;here\r\n");
    // Mode 0200 makes the load fail, which gives "Your Spoof.txt has errors" and an empty
    // catalogue.
    ASSERT_EQ(::chmod("spoofs.txt", 0200), 0);  // writable, not readable
    showMainWindow();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Information");
    EXPECT_EQ(messages[0].text, "Your Spoof.txt has errors");
    Form1->catalogue().appendEntry("added", "in", "this run");
    EXPECT_TRUE(closeMainWindow());
    EXPECT_EQ(namesIn("."), (std::vector<std::string>{"spoofs.txt", "spoofs.txt.bak"}));
    // Both files are made readable first, whatever modes the save left them with, so their
    // contents can be compared.
    ASSERT_EQ(::chmod("spoofs.txt", 0600), 0);
    ASSERT_EQ(::chmod("spoofs.txt.bak", 0600), 0);
    EXPECT_EQ(spoofFile(), "added;in;this run\r\n");
    EXPECT_EQ(readFile("spoofs.txt.bak"), "unread;entries;here\r\n");
}

}  // namespace
}  // namespace quillo::test
