#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "summary/drafting/DraftAcceptance.h"

namespace transcriber {
namespace {

using Tokens = std::vector<std::int32_t>;

struct AcceptanceCase {
    const char* what;
    Tokens draft;
    Tokens sampled;  // what the sampler produces at each batch position, in order
    Tokens expected;
};

constexpr std::int32_t end = 0;

// The sampler stands in for llama.cpp's: each call is one sampling step (one draw of its random
// numbers), so the number of calls must equal the number of tokens returned, and positions after
// the first disagreement must never be sampled.
TEST(DraftAcceptanceTest, KeepsTheSampledTokensWhileTheyEqualTheDraft) {
    const AcceptanceCase cases[] = {
        {"no draft is one plain step", {}, {7}, {7}},
        {"whole draft and the token after it", {4, 5, 6}, {4, 5, 6, 9}, {4, 5, 6, 9}},
        {"first disagreement ends the run", {4, 5, 6}, {4, 8, 6, 9}, {4, 8}},
        {"disagreement at once still yields one token", {4, 5}, {3, 5, 6}, {3}},
        {"end token ends the run even when drafted", {4, end, 6}, {4, end, 6, 9}, {4, end}},
        {"end token before the draft ends", {4, 5, 6}, {end, 5, 6, 9}, {end}},
    };
    for (const auto& test : cases) {
        std::size_t steps = 0;
        const auto accepted = acceptDraft<std::int32_t>(
            test.draft,
            [&](std::size_t position) {
                EXPECT_EQ(position, steps) << test.what;
                return test.sampled.at(steps++);
            },
            [](std::int32_t token) { return token == end; });
        EXPECT_EQ(accepted, test.expected) << test.what;
        EXPECT_EQ(steps, accepted.size()) << test.what;
    }
}

}  // namespace
}  // namespace transcriber
