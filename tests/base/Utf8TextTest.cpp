/*
 * Runs one table of byte strings through both validUtf8, which replaces ill-formed parts, and
 * unfinishedUtf8Tail, which counts the bytes at the end that could still grow into a character.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Utf8Text.h"

namespace transcriber {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

// Each case: the bytes, the length of their unfinished tail and their valid form (one U+FFFD per
// maximal ill-formed subpart).
TEST(Utf8Text, FindsUnfinishedCharactersAndReplacesEachMaximalIllFormedSubpart) {
    // E2 82 at the end can still be completed, so the tail is 2 and both bytes become one U+FFFD;
    // with a y after them the tail is 0. No character starts with E0 80, so nothing is unfinished
    // there and each byte is replaced separately.
    const struct {
        const char* name;
        std::string bytes;
        std::size_t unfinishedTail;
        std::string valid;
    } cases[] = {
        {"empty", "", 0, ""},
        {"umlauts and emoji", "Rückruf 😀 Grüße", 0, "Rückruf 😀 Grüße"},
        {"two-byte cut after its lead", "Gr\xC3", 1, "Gr" + fffd},
        {"three-byte cut after two", "\xE2\x82", 2, fffd},
        {"four-byte cut after three", "\xF0\x9F\x98", 3, fffd},
        {"cut inside the text", "x\xE2\x82y", 0, "x" + fffd + "y"},
        {"lead without continuation",
         "\xC3"
         "A",
         0, fffd + "A"},
        {"lead followed by a lead", "\xC3\xC3\xA4", 0, fffd + "ä"},
        {"stray continuation bytes", "a\x80\x80z", 0, "a" + fffd + fffd + "z"},
        {"overlong form", "\xC0\xAF", 0, fffd + fffd},
        {"overlong three-byte start at the end", "\xE0\x80", 0, fffd + fffd},
        {"surrogate", "\xED\xA0\x80", 0, fffd + fffd + fffd},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, fffd + fffd + fffd + fffd},
        {"lead byte past F4", "\xF5\x80\x80\x80", 0, fffd + fffd + fffd + fffd},
        {"byte that never occurs", "\xFF", 0, fffd},
    };
    for (const auto& c : cases) {
        // Both functions get the same whole input: validUtf8 replaces an unfinished tail too
        // instead of leaving it.
        EXPECT_EQ(validUtf8(c.bytes), c.valid) << c.name;
        EXPECT_EQ(unfinishedUtf8Tail(c.bytes), c.unfinishedTail) << c.name;
    }
}

}  // namespace
}  // namespace transcriber
