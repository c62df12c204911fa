#include <gtest/gtest.h>

#include "summary/CallSummarizer.h"

namespace transcriber {
namespace {

using Chunks = std::vector<std::string>;

std::string repeated(const std::string& piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

const std::string eAcute = "e\u0301";                                     // e + combining acute
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // ZWJ sequence
const std::string germanFlag = "\U0001F1E9\U0001F1EA";
const std::string frenchFlag = "\U0001F1EB\U0001F1F7";

TEST(CallSummarizerSplitTest, CutsAtLineFeedsAndCountsUserPerceivedCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        Chunks expected;
    };
    const std::vector<Case> cases{
        {"empty text", "", 6000, {}},
        {"one line of exactly the limit", std::string(6000, 'a'), 6000, {std::string(6000, 'a')}},
        {"two half lines exceed by the joining line feed",
         std::string(3000, 'a') + "\n" + std::string(3000, 'b'),
         6000,
         {std::string(3000, 'a'), std::string(3000, 'b')}},
        {"long line cut into full parts and a rest",
         std::string(13000, 'x'),
         6000,
         {std::string(6000, 'x'), std::string(6000, 'x'), std::string(1000, 'x')}},
        {"empty lines inside stay", "a\n\nb\n", 10, {"a\n\nb\n"}},
        {"empty line at a chunk start disappears", "abc\n\nd", 3, {"abc", "d"}},
        {"leading line feed", "\nab", 5, {"ab"}},
        {"only line feeds", "\n\n", 5, {}},
        {"carriage return and line feed is one character, no line end",
         "ab\r\ncd",
         5,
         {"ab\r\ncd"}},
        {"carriage return and line feed is never cut apart", "ab\r\ncd", 4, {"ab\r\nc", "d"}},
        {"combining marks stay with their letter",
         repeated(eAcute, 4),
         2,
         {repeated(eAcute, 2), repeated(eAcute, 2)}},
        {"emoji ZWJ sequence is one character",
         repeated(family, 3) + "\n" + family,
         4,
         {repeated(family, 3), family}},
        {"flags pair up regional indicators", germanFlag + frenchFlag, 1, {germanFlag, frenchFlag}},
        {"a limit below one counts as one", "ab", 0, {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallSummarizer::split(c.text, c.limit), c.expected);
    }
}

TEST(CallSummarizerSplitTest, IllFormedUtf8CountsEachBadSequenceAsOneCharacter) {
    // Two stray bytes, a truncated two-byte and a truncated three-byte sequence.
    const std::string text =
        "\xff\xfe"
        "ab\xc3\n\xe2\x82"
        "c";
    EXPECT_EQ(CallSummarizer::split(text, 2), (Chunks{"\xff\xfe", "ab", "\xc3",
                                                      "\xe2\x82"
                                                      "c"}));
}

}  // namespace
}  // namespace transcriber
