#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTest>
#include <memory>

#include "tests/ui/window_fixture.h"
#include "ui/Unit1.h"

using quillo::testing::namesIn;
using quillo::testing::readFile;
using quillo::testing::writeFile;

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
// as a backup before writing its own, so neither entry is lost.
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

// Neither run found a file; the first to close creates one, which the other then keeps.
TEST_F(ConcurrentChangeTest, AFileThatAppearedAfterTheRunFoundNoneIsKept) {
    showMainWindow();
    std::unique_ptr<TForm1> second = secondRun();
    ASSERT_EQ(messages.size(), 2u);  // "No Spoofs.txt found", once for each run
    messages.clear();
    second->catalogue().appendEntry("second run", "t2", "r2");
    ASSERT_TRUE(second->close());
    EXPECT_TRUE(messages.empty());

    Form1->catalogue().appendEntry("first run", "t1", "r1");
    EXPECT_TRUE(closeMainWindow());
    EXPECT_EQ(spoofFile(), "first run;t1;r1\r\n");
    EXPECT_EQ(readFile("spoofs.txt.bak"), "second run;t2;r2\r\n");
    EXPECT_EQ(texts(), std::vector<std::string>{backupMessage("spoofs.txt.bak")});
}

// The file changed from outside (a text editor) while the window was open.
TEST_F(ConcurrentChangeTest, AnOutsideChangeIsKeptAndOnlyARealChangeCounts) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool kept;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"times only",
         [] {
             timespec later[2] = {{0, UTIME_NOW}, {2000000000, 0}};
             ::utimensat(AT_FDCWD, "spoofs.txt", later, 0);
         },
         false},
        {"rewritten in place, same size", [] { writeFile("spoofs.txt", "OLD;t;r\r\n"); }, true},
        {"replaced by an editor",
         [] {
             writeFile("spoofs.txt~", "old;t;r\r\nedited;t;r\r\n");
             ::rename("spoofs.txt~", "spoofs.txt");
         },
         true},
        {"saved again unchanged",
         [] {
             writeFile("spoofs.txt~", "old;t;r\r\n");
             ::rename("spoofs.txt~", "spoofs.txt");
         },
         false},
        {"removed", [] { ::unlink("spoofs.txt"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSpoofFile("old;t;r\r\n");
        const std::string before = spoofFile();
        messages.clear();
        auto run = secondRun();
        c.change();
        const std::string changed = readFile("spoofs.txt");
        ASSERT_TRUE(run->close());
        EXPECT_EQ(spoofFile(), "old;t;r\r\n");
        if (c.kept) {
            EXPECT_EQ(readFile("spoofs.txt.bak"), changed);
            EXPECT_EQ(texts(), std::vector<std::string>{backupMessage("spoofs.txt.bak")});
        } else {
            EXPECT_EQ(namesIn("."), std::vector<std::string>{"spoofs.txt"});
            EXPECT_TRUE(messages.empty());
        }
        ::unlink("spoofs.txt.bak");
    }
}

// A window that closed and was shown again compares against what it wrote, not what it read;
// an earlier backup is never overwritten.
TEST_F(ConcurrentChangeTest, ALaterCloseComparesWithWhatThisRunWrote) {
    writeSpoofFile("old;t;r\r\n");
    writeFile("spoofs.txt.bak", "an earlier backup");
    showMainWindow();
    writeSpoofFile("outside;t;r\r\n");
    EXPECT_TRUE(closeMainWindow());
    EXPECT_EQ(readFile("spoofs.txt.bak"), "an earlier backup");
    EXPECT_EQ(readFile("spoofs.txt.bak2"), "outside;t;r\r\n");
    ASSERT_EQ(texts(), std::vector<std::string>{backupMessage("spoofs.txt.bak2")});

    Form1->show();
    EXPECT_TRUE(closeMainWindow());
    EXPECT_EQ(namesIn("."),
              (std::vector<std::string>{"spoofs.txt", "spoofs.txt.bak", "spoofs.txt.bak2"}));
    EXPECT_EQ(messages.size(), 1u);
}

}  // namespace
