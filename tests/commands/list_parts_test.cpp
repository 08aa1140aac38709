// A list split into parts (--shard): every entry falls in exactly one part, the
// parts keep the list's order, and --shard takes I/N and nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "commands/check_options.h"
#include "commands/report_scope.h"

namespace quillo::test {
namespace {

using namespace quillo::commands;

// Parts of uneven size take the spare entries first: 10 in 3 gives 4, 3, 3, and 11 in 4 gives 3,
// 3, 3, 2. With more parts than entries, as in 3 in 5, the last parts are empty.
TEST(ListParts, EveryEntryFallsInExactlyOnePartAndThePartsKeepTheListsOrder) {
    const struct {
        size_t size;
        unsigned shards;
        std::vector<size_t> sizes;  // empty: only the rules are checked
    } cases[] = {
        {10, 3, {4, 3, 3}}, {10, 1, {10}},
        {1, 1, {1}},        {3, 5, {1, 1, 1, 0, 0}},
        {9, 3, {3, 3, 3}},  {11, 4, {3, 3, 3, 2}},
        {2, 1000, {}},      {1000, 1000, {}},
        {100'003, 7, {}},   {kMostListEntries, kMostShards, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " in " + std::to_string(c.shards));
        // least starts at the list size and most at zero, so the first part sets both.
        size_t next = 0, least = c.size, most = 0;
        std::vector<size_t> sizes;
        for (unsigned shard = 1; shard <= c.shards; ++shard) {
            const ListPart part = listPart(c.size, shard, c.shards);
            EXPECT_EQ(part.shard, shard);
            EXPECT_EQ(part.first,
                      next);  // right after the one before: none left out or twice
            next = part.first + part.count;
            least = std::min(least, part.count);
            most = std::max(most, part.count);
            sizes.push_back(part.count);
        }
        // The last part must end exactly at the list's end.
        EXPECT_EQ(next, c.size);
        // Part sizes never differ by more than one.
        EXPECT_LE(most - least, 1u);
        if (!c.sizes.empty()) {
            EXPECT_EQ(sizes, c.sizes);
        }
    }
}

TEST(ShardOption, IOfNIsReadAndAnythingElseRefused) {
    std::string error;
    for (const auto& [word, shard, shards] :
         {std::tuple{"2/3", 2u, 3u}, std::tuple{"1/1", 1u, 1u},
          std::tuple{"1000/1000", 1000u, 1000u}, std::tuple{"07/12", 7u, 12u}}) {
        // A leading zero, as in "07/12", is read as 7.
        const std::optional<CheckOptions> options = readCheckOptions({"--shard", word}, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->shard, shard) << word;
        EXPECT_EQ(options->shards, shards) << word;
    }
    const std::optional<CheckOptions> defaults = readCheckOptions({}, error);
    EXPECT_EQ(defaults->shard, 1u);
    EXPECT_EQ(defaults->shards, 1u);
    for (const char* word : {"4/3", "0/3", "1/0", "0/0", "1/1001", "a/b", "1/", "/3", "3", "1/3/4",
                             "+1/3", " 1/3", "1.0/3", "-1/3", "1/9999999999"}) {
        EXPECT_FALSE(readCheckOptions({"--shard", word}, error)) << word;
        // Every refusal gives the same message, ending with the word as it was given.
        EXPECT_EQ(error, std::string("--shard takes I/N with 1 <= I <= N <= 1000, not ") + word);
    }
    // An empty value has a message of its own.
    EXPECT_FALSE(readCheckOptions({"--shard="}, error));
    EXPECT_EQ(error, "--shard needs a value");
}

}  // namespace
}  // namespace quillo::test
