/*
 * Checks the order in which Catalogue writes its three parallel lists, and how it follows the
 * selection. DropDownList and LoggedList push every write into one shared log, so a test can
 * compare the whole sequence across the three lists. DropDownList also clears its selected index
 * when the selected item is replaced or removed. The fixture's Catalogue reads the selection
 * through a lambda returning descriptions.selected, so tests select an entry by assigning that
 * field. addThree clears the log, so each test sees only its own writes.
 */
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/description_list.h"
#include "catalogue/list_error.h"
#include "catalogue/string_list.h"

namespace quillo::test {
namespace {

// A description list that behaves like the drop-down: removing the selected item (a delete,
// or the removal a replace begins with) leaves nothing selected. Every write is logged.
class DropDownList : public DescriptionList {
public:
    // The log is held by reference and must outlive the list. The fixture declares it first for
    // that reason.
    DropDownList(std::vector<std::string>& log) : log_(log) {}
    int selected = -1;

    void append(const std::string& text) override {
        log_.push_back("description append");
        DescriptionList::append(text);
    }
    void replace(int index, const std::string& text) override {
        log_.push_back("description replace " + std::to_string(index));
        DescriptionList::replace(index, text);
        // Clearing happens after the base replace, so any read of the selection after the
        // description write yields -1.
        if (index == selected) selected = -1;
    }
    void remove(int index) override {
        log_.push_back("description delete " + std::to_string(index));
        DescriptionList::remove(index);
        if (index == selected) selected = -1;
    }

private:
    std::vector<std::string>& log_;
};

// Forwards to an inner StrictList and logs only writes. count and read are not logged.
class LoggedList : public StringList {
public:
    LoggedList(std::string name, std::vector<std::string>& log) : name_(name), log_(log) {}
    int count() const override { return list_.count(); }
    void append(const std::string& text) override {
        log_.push_back(name_ + " append");
        list_.append(text);
    }
    std::string read(int index) const override { return list_.read(index); }
    void replace(int index, const std::string& text) override {
        log_.push_back(name_ + " replace " + std::to_string(index));
        list_.replace(index, text);
    }
    void remove(int index) override {
        log_.push_back(name_ + " delete " + std::to_string(index));
        list_.remove(index);
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
    StrictList list_;
};

class CatalogueTest : public ::testing::Test {
protected:
    std::vector<std::string> log;
    DropDownList descriptions{log};
    LoggedList targets{"target", log};
    LoggedList referrers{"referrer", log};
    // The lambda captures this, so the selection is read fresh on every call.
    Catalogue catalogue{descriptions, targets, referrers, [this] { return descriptions.selected; }};

    void addThree() {
        catalogue.appendEntry("d0", "t0", "r0");
        catalogue.appendEntry("d1", "t1", "r1");
        catalogue.appendEntry("d2", "t2", "r2");
        log.clear();
    }
    std::vector<std::string> entries() {
        std::vector<std::string> all;
        catalogue.forEachEntry([&](const std::string& d, const std::string& t,
                                   const std::string& r) { all.push_back(d + "|" + t + "|" + r); });
        return all;
    }
};

TEST_F(CatalogueTest, AppendWritesDescriptionTargetReferrerAndLeavesSelection) {
    catalogue.appendEntry("d", "t", "r");
    EXPECT_EQ(log,
              (std::vector<std::string>{"description append", "target append", "referrer append"}));
    EXPECT_EQ(descriptions.selected, -1);
    descriptions.selected = 0;
    catalogue.appendEntry("d", "t", "r");  // duplicates are kept
    EXPECT_EQ(descriptions.selected, 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"d|t|r", "d|t|r"}));
}

TEST_F(CatalogueTest, ReplaceChangesTheDescriptionLastSoAllThreeLandAtTheSelection) {
    addThree();
    descriptions.selected = 1;
    catalogue.replaceSelected("D", "T", "R");
    // The description comes last because replacing it clears the selection. If it came first, the
    // target and referrer writes would find index -1.
    EXPECT_EQ(log, (std::vector<std::string>{"referrer replace 1", "target replace 1",
                                             "description replace 1"}));
    EXPECT_EQ(entries(), (std::vector<std::string>{"d0|t0|r0", "D|T|R", "d2|t2|r2"}));
    EXPECT_EQ(descriptions.selected, -1);
}

TEST_F(CatalogueTest, DeleteRemovesTargetReferrerThenDescriptionAtTheSelection) {
    addThree();
    descriptions.selected = 0;
    catalogue.deleteSelected();
    // Unlike replace, delete writes the target first, then the referrer, with the description
    // last.
    EXPECT_EQ(log, (std::vector<std::string>{"target delete 0", "referrer delete 0",
                                             "description delete 0"}));
    EXPECT_EQ(entries(), (std::vector<std::string>{"d1|t1|r1", "d2|t2|r2"}));
    EXPECT_EQ(descriptions.selected, -1);

    descriptions.selected = 1;
    catalogue.deleteSelected();
    descriptions.selected = 0;
    catalogue.deleteSelected();
    // After three deletes, all three lists are empty together.
    EXPECT_EQ(catalogue.count(), 0);
    EXPECT_EQ(targets.count(), 0);
    EXPECT_EQ(referrers.count(), 0);
}

TEST_F(CatalogueTest, ReadsOfTheSelectedEntryFollowTheSelection) {
    addThree();
    descriptions.selected = 2;
    EXPECT_EQ(catalogue.selectedDescription(), "d2");
    EXPECT_EQ(catalogue.selectedTarget(), "t2");
    EXPECT_EQ(catalogue.selectedReferrer(), "r2");
}

TEST_F(CatalogueTest, AnErrorStopsTheOperationWithEarlierWritesKept) {
    addThree();
    // The invariant broken by hand: the target list is one short.
    targets.remove(2);
    descriptions.selected = 2;
    EXPECT_THROW(catalogue.replaceSelected("D", "T", "R"), QuilloError);
    // The referrer is written before the target, so its change stays. The description is never
    // reached, so the selection stays at 2.
    EXPECT_EQ(referrers.read(2), "R");  // done before the failing write, not rolled back
    EXPECT_EQ(descriptions.read(2), "d2");
    EXPECT_EQ(descriptions.selected, 2);
}

}  // namespace
}  // namespace quillo::test
