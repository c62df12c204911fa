#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <vector>

#include "summary/llama/PromptCache.h"

namespace transcriber {
namespace {

constexpr std::size_t anyCapacity = std::numeric_limits<std::size_t>::max();
constexpr std::size_t opening = 333;

// Tokens 0, 1, 2, ... with `changes` replaced by -1: a prompt that differs from another there.
std::vector<llama_token> tokens(std::size_t count, std::vector<std::size_t> changes = {}) {
    std::vector<llama_token> result(count);
    std::iota(result.begin(), result.end(), 0);
    for (const auto change : changes) {
        result[change] = -1;
    }
    return result;
}

std::vector<std::uint8_t> state(std::size_t bytes, std::uint8_t mark) {
    return std::vector<std::uint8_t>(bytes, mark);
}

// Resuming anywhere but at these points would put a token into another batch than an evaluation
// from scratch does, and change the answer.
TEST(PromptCacheTest, ResumePointsAreBatchStartsFromTheBeginningAndFromTheOpeningsEnd) {
    struct Case {
        std::size_t position, shared, expected;
    };
    for (const auto& c : std::vector<Case>{{0, opening, 0},
                                           {63, opening, 0},
                                           {64, opening, 64},
                                           {332, opening, 320},
                                           {333, opening, 333},
                                           {396, opening, 333},
                                           {397, opening, 397},
                                           {700, 0, 640}}) {
        EXPECT_EQ(PromptCache::resumePoint(c.position, c.shared), c.expected) << c.position;
        EXPECT_GT(PromptCache::nextResumePoint(c.position, c.shared), c.position);
    }
    EXPECT_EQ(PromptCache::nextResumePoint(330, opening), opening);
}

// A kept beginning serves a request only as far as both agree from the first token on, cut back
// to a resume point and held below the limit (the last token's logits are always computed).
TEST(PromptCacheTest, AStateServesTheCommonBeginningUpToAResumePoint) {
    PromptCache cache(1000);
    cache.keep(tokens(1000), state(100, 1));
    struct Case {
        const char* name;
        std::vector<llama_token> request;
        std::size_t limit, capacity, served;
    };
    for (const auto& c : std::vector<Case>{
             {"the same prompt, all but its last token", tokens(1000), 999, anyCapacity, 973},
             {"a longer prompt", tokens(1500), 1499, anyCapacity, 973},
             {"a phrase removed at 700", tokens(1000, {700}), 999, anyCapacity, 653},
             {"changed inside the first batch", tokens(1000, {40}), 999, anyCapacity, 0},
             {"a limit below the match", tokens(1000), 360, anyCapacity, 333},
             {"a context too small for the state", tokens(1000), 999, 999, 0}}) {
        SCOPED_TRACE(c.name);
        const auto match = cache.find(c.request, opening, c.limit, c.capacity);
        EXPECT_EQ(match.tokens, c.served);
        EXPECT_EQ(match.state != nullptr, c.served > 0);
    }
}

TEST(PromptCacheTest, KeptStatesStayBelowTheLimitLongerOnesReplaceTheirBeginnings) {
    PromptCache cache(250);
    cache.keep(tokens(600), state(100, 1));
    cache.keep(tokens(900), state(100, 2));
    EXPECT_EQ(cache.bytes(), 100U) << "the longer state serves all that the shorter one did";

    cache.keep(tokens(900, {400}), state(100, 3));
    EXPECT_EQ(cache.bytes(), 200U) << "a state that differs is kept besides";
    EXPECT_EQ(cache.find(tokens(900), opening, 899, anyCapacity).state->front(), 2);

    cache.keep(tokens(900, {350}), state(100, 4));
    EXPECT_EQ(cache.bytes(), 200U) << "the least recently used state goes";
    EXPECT_EQ(cache.find(tokens(900, {400}), opening, 899, anyCapacity).tokens, 397U);
    EXPECT_EQ(cache.find(tokens(900), opening, 899, anyCapacity).state->front(), 2);

    cache.keep(tokens(2000), state(251, 5));
    EXPECT_EQ(cache.bytes(), 200U) << "a state beyond the limit is not kept";
}

}  // namespace
}  // namespace transcriber
