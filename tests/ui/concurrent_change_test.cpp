#include <QDir>
#include <QTest>
#include <memory>

#include "tests/support/window_fixture.h"
#include "ui/Unit1.h"

namespace quillo::test {
namespace {

class ConcurrentChangeTest : public WindowTest {
protected:
    // A second run in the same folder: a main window of its own, with its own catalogue.
    std::unique_ptr<TForm1> secondRun() {
        auto window = std::make_unique<TForm1>();
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
        return window;
    }
    static std::string backupMessage(const std::string& backup) {
        return "spoofs.txt was changed by another program while Quillo was open. What it "
               "held was kept as " +
               QDir::current().absoluteFilePath(QString::fromStdString(backup)).toStdString() + ".";
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> all;
        for (const Message& m : messages) all.push_back(m.text.toStdString());
        return all;
    }
};

// Two runs in one folder each add an entry; the second to close keeps the first one's file
// as a backup before writing its own, so neither entry is lost, and its window says where.
// (The rules of when a close keeps a backup are tested in the core, spoof_file_keeper_test.)
TEST_F(ConcurrentChangeTest, TwoRunsInOneFolderLoseNeitherRunsEntries) {
    writeSpoofFile("old;t;r\r\n");
    showMainWindow();
    std::unique_ptr<TForm1> second = secondRun();
    Form1->catalogue().appendEntry("first run", "t1", "r1");
    second->catalogue().appendEntry("second run", "t2", "r2");

    EXPECT_TRUE(closeMainWindow());
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(second->close());

    EXPECT_EQ(spoofFile(), "old;t;r\r\nsecond run;t2;r2\r\n");
    EXPECT_EQ(readFile("spoofs.txt.bak"), "old;t;r\r\nfirst run;t1;r1\r\n");
    EXPECT_EQ(texts(), std::vector<std::string>{backupMessage("spoofs.txt.bak")});
    EXPECT_EQ(messages[0].kind, quillo::ui::MessageKind::Information);
    EXPECT_EQ(messages[0].caption, "Information");
}

}  // namespace
}  // namespace quillo::test
