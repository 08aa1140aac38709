#include <QTest>
#include <functional>
#include <new>

#include "catalogue/list_error.h"
#include "tests/support/window_fixture.h"
#include "ui/AddMany.h"
#include "ui/Unit1.h"

namespace quillo::test {
namespace {

// Stands in front of one of the main window's lists and lets it grow to `limit` items only:
// past that an append raises, the way a full drop-down or exhausted memory does.
class LimitedList final : public StringList {
public:
    LimitedList(StringList& real, int limit, std::function<void()> fail)
        : real_(real), limit_(limit), fail_(std::move(fail)) {}

    int count() const override { return real_.count(); }
    void append(const std::string& text) override {
        if (count() >= limit_) fail_();
        real_.append(text);
    }
    void append(std::string&& text) override {
        if (count() >= limit_) fail_();
        real_.append(std::move(text));
    }
    void appendAll(std::vector<std::string>&& texts) override {
        if (count() + static_cast<int>(texts.size()) > limit_) fail_();
        real_.appendAll(std::move(texts));
    }
    std::string read(int index) const override { return real_.read(index); }
    void replace(int index, const std::string& text) override { real_.replace(index, text); }
    void remove(int index) override { real_.remove(index); }

private:
    StringList& real_;
    int limit_;
    std::function<void()> fail_;
};

void unableToInsert() { throw quillo::unableToInsertLine(); }
void outOfMemory() { throw std::bad_alloc(); }

enum class Which { Descriptions, Targets, Referrers };

struct Case {
    const char* name;
    Which list;
    int limit;  // items the list takes, counting the entries there before
    void (*fail)();
};

// One of each: the drop-down refusing an item, and memory running out for a target or a
// referrer after the descriptions went in.
const Case kCases[] = {
    {"descriptions full", Which::Descriptions, 4, unableToInsert},
    {"no memory for a target", Which::Targets, 2, outOfMemory},
    {"no memory for a referrer", Which::Referrers, 5, outOfMemory},
};

class FailedAppendTest : public WindowTest {
protected:
    // Puts a limited list in front of the chosen list of the main window.
    void limit(const Case& c) {
        quillo::Catalogue& catalogue = Form1->catalogue();
        StringList& real = c.list == Which::Descriptions ? catalogue.descriptions()
                           : c.list == Which::Targets    ? catalogue.targets()
                                                         : catalogue.referrers();
        limited_ = std::make_unique<LimitedList>(real, c.limit, c.fail);
        catalogue.replaceLists(c.list == Which::Descriptions ? *limited_ : catalogue.descriptions(),
                               c.list == Which::Targets ? *limited_ : catalogue.targets(),
                               c.list == Which::Referrers ? *limited_ : catalogue.referrers());
    }
    void expectAligned(int count) {
        EXPECT_EQ(Form1->ComboBox1->count(), count);
        EXPECT_EQ(Form1->StrTarget.Strings.count(), count);
        EXPECT_EQ(Form1->StrRef.Strings.count(), count);
    }
    std::unique_ptr<LimitedList> limited_;
};

std::string fileOf(int entries) {
    std::string text;
    for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        text += "d" + n + ";t" + n + ";r" + n + "\r\n";
    }
    return text;
}

// The file's entries before the failing one stay, whole; the window then closes and saves,
// keeping the file that was not read in full as a backup.
TEST_F(FailedAppendTest, LoadingKeepsTheEntriesBeforeTheFailureAndTheWindowStillCloses) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ::unlink("spoofs.txt.bak");
        SetUp();
        messages.clear();
        writeSpoofFile(fileOf(6));
        limit(c);
        showMainWindow();

        expectAligned(c.limit);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "Your Spoof.txt has errors");
        EXPECT_TRUE(closeMainWindow());
        EXPECT_EQ(spoofFile(), fileOf(c.limit));
        EXPECT_EQ(readFile("spoofs.txt.bak"), fileOf(6));
    }
}

// The load's own message comes first; the entries it kept that hold line feeds are named after.
TEST_F(FailedAppendTest, AnIncompleteLoadSaysSoBeforeItNamesTheEntriesThatHoldLineFeeds) {
    writeSpoofFile("first;t;r\nrun on\r\n" + fileOf(5));
    limit(kCases[2]);  // five entries are read
    showMainWindow();
    expectAligned(5);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Your Spoof.txt has errors");
    EXPECT_EQ(messages[1].caption, "Information");
    EXPECT_TRUE(messages[1].text.contains("\nentry 1: first\n")) << messages[1].text.toStdString();
}

// Add Many: the lines before the failing one become entries, the error is reported, the
// dialog stays open, and the main window closes and saves.
TEST_F(FailedAppendTest, AddManyKeepsTheLinesBeforeTheFailureAndTheWindowStillCloses) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        messages.clear();
        writeSpoofFile(fileOf(1));
        showMainWindow();
        limit(c);
        bool stayedOpen = false;
        withModalDialog([] { QTest::mouseClick(Form1->cmdAddMany, Qt::LeftButton); },
                        [&](QWidget* dialog) {
                            FrmAddMany->RichUrls->setPlainText("a\nb\nc\nd\ne\nf");
                            FrmAddMany->txtref->setText("r");
                            QTest::mouseClick(FrmAddMany->Add, Qt::LeftButton);
                            stayedOpen = dialog->isVisible();
                        });
        EXPECT_TRUE(stayedOpen);
        expectAligned(c.limit);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].kind, quillo::ui::MessageKind::Stop);
        EXPECT_TRUE(closeMainWindow());
        std::string expected = fileOf(1);
        for (char line = 'a'; line < 'a' + c.limit - 1; ++line)
            expected += ";" + std::string(1, line) + ";r\r\n";  // "a" has no site name
        EXPECT_EQ(spoofFile(), expected);
    }
}

}  // namespace
}  // namespace quillo::test
