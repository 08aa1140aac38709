/*
 * Tests index handling in two list types built from the same two items. StrictList raises "List
 * index out of bounds (n)" for read, replace or remove at any index that holds no item.
 * DescriptionList returns "" on read and ignores remove at such an index, but raises on replace.
 * Both shift later items down on remove, and DescriptionList cuts long text with fitDescription.
 */
#include "catalogue/string_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "catalogue/description_list.h"
#include "catalogue/list_error.h"
#include "tests/support/error_of.h"
#include "tests/support/files.h"

namespace quillo::test {
namespace {

// Each list holds "a", "b"; every operation is tried at indices that hold no item.
template <typename List>
List twoItems() {
    List list;
    list.append("a");
    list.append("b");
    return list;
}

TEST(StrictList, EveryOperationAtAnIndexWithNoItemRaisesWithTheIndex) {
    // The indices are negative, one past the last item, and far beyond it.
    for (int index : {-1, 2, 100}) {
        auto list = twoItems<StrictList>();
        const std::string expected = "List index out of bounds (" + std::to_string(index) + ")";
        EXPECT_EQ(errorOf([&] { list.read(index); }), expected);
        EXPECT_EQ(errorOf([&] { list.replace(index, "x"); }), expected);
        EXPECT_EQ(errorOf([&] { list.remove(index); }), expected);
        // A failed call leaves the items unchanged.
        EXPECT_EQ(list.items(), (std::vector<std::string>{"a", "b"}));
    }
}

TEST(DescriptionList, ReadGivesEmptyDeleteDoesNothingReplaceRaises) {
    for (int index : {-1, 2, 100}) {
        auto list = twoItems<DescriptionList>();
        EXPECT_EQ(list.read(index), "");
        // errorOf yields "no error" when nothing is thrown, so an out-of-range remove is silently
        // ignored.
        EXPECT_EQ(errorOf([&] { list.remove(index); }), "no error");
        EXPECT_EQ(errorOf([&] { list.replace(index, "x"); }),
                  "List index out of bounds (" + std::to_string(index) + ")");
        ASSERT_EQ(list.count(), 2);
        EXPECT_EQ(list.read(0), "a");
        EXPECT_EQ(list.read(1), "b");
    }
}

TEST(Lists, DeleteMovesLaterItemsDownAndReplaceKeepsPlaces) {
    StrictList strict = twoItems<StrictList>();
    strict.append("c");
    strict.remove(0);
    strict.replace(1, "C");
    // After remove(0), the list a, b, c becomes b, c, so replace(1) changes c.
    EXPECT_EQ(strict.items(), (std::vector<std::string>{"b", "C"}));

    DescriptionList descriptions = twoItems<DescriptionList>();
    descriptions.append("c");
    descriptions.remove(0);
    descriptions.replace(1, "C");
    EXPECT_EQ(descriptions.read(0), "b");
    EXPECT_EQ(descriptions.read(1), "C");
}

TEST(DescriptionList, LongDescriptionsAreCutAtACharacterBoundary) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    struct Case {
        std::string text;
        size_t keptBytes;
    };
    const std::string fits(4095, 'x');
    // Descriptions keep at most 4095 bytes without splitting a multi-byte character. For example,
    // 4094 x plus the 3-byte euro would end at byte 4097, so it keeps 4094. 4092 x plus euro ends
    // exactly at 4095, so only the y is dropped.
    const Case cases[] = {
        {fits, 4095},
        {fits + "y", 4095},
        {std::string(4094, 'x') + euro, 4094},  // the euro would straddle the limit
        {std::string(4092, 'x') + euro + "y", 4095},
        {std::string(4093, 'x') + euro, 4093},
        {std::string(5000, '\x80'), 4095},  // not UTF-8: cut at the byte limit
    };
    for (const Case& c : cases) {
        // fitDescription gives the cut text directly, and the list applies the same cut.
        EXPECT_EQ(fitDescription(c.text), c.text.substr(0, c.keptBytes));
        DescriptionList list;
        list.append(c.text);
        list.append("short");
        list.replace(1, c.text);
        // Both append and replace store the cut text, so both entries have the same length.
        EXPECT_EQ(list.read(0).size(), c.keptBytes);
        EXPECT_EQ(list.read(1).size(), c.keptBytes);
    }
}

}  // namespace
}  // namespace quillo::test
