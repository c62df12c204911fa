#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "summary/drafting/DraftLookup.h"

namespace transcriber {
namespace {

using Tokens = std::vector<std::int32_t>;

struct LookupCase {
    const char* what;
    Tokens seen;
    Tokens pending;
    std::size_t count;
    Tokens expected;
};

// Keys of three down to two tokens, as the answer loop uses them.
TEST(DraftLookupTest, DraftsWhatFollowedTheLatestEarlierOccurrenceOfTheLongestKey) {
    const LookupCase cases[] = {
        {"continues after the earlier occurrence", {1, 2, 3, 4, 5, 9, 2, 3}, {}, 3, {4, 5, 9}},
        {"stops at the requested count", {1, 2, 3, 4, 5, 9, 2, 3}, {}, 1, {4}},
        {"stops at the end of what was seen", {7, 2, 3, 4, 2, 3}, {}, 8, {4, 2, 3}},
        {"latest occurrence wins", {2, 3, 4, 0, 2, 3, 5, 0, 2, 3}, {}, 1, {5}},
        {"longer key wins over a later shorter match",
         {1, 2, 3, 6, 0, 2, 3, 7, 0, 1, 2, 3},
         {},
         1,
         {6}},
        {"pending tokens end the key", {5, 6, 8, 9, 1, 5}, {6}, 2, {8, 9}},
        {"one matching token is no key", {1, 4, 2, 8, 3, 4}, {}, 3, {}},
        {"no earlier occurrence", {1, 2, 3, 4, 5}, {}, 3, {}},
        {"shorter than a key", {1}, {}, 3, {}},
        {"nothing requested", {1, 2, 3, 1, 2}, {}, 0, {}},
        {"a run drafts its own continuation", {9, 9, 9}, {}, 4, {9}},
    };
    for (const auto& test : cases) {
        DraftLookup lookup(3, 2);
        lookup.add(test.seen);
        EXPECT_EQ(lookup.draft(test.pending, test.count), test.expected) << test.what;
    }
}

TEST(DraftLookupTest, TokensAddedOneByOneCountLikeThePrompt) {
    DraftLookup lookup(3, 2);
    lookup.add(Tokens{10, 11, 12, 13});
    EXPECT_TRUE(lookup.draft({}, 2).empty());
    lookup.add(10);
    lookup.add(11);
    EXPECT_EQ(lookup.draft({}, 2), (Tokens{12, 13}));
}

}  // namespace
}  // namespace transcriber
