#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace transcriber {

// Unicode operations on UTF-8 text, backed by ICU. Ill-formed UTF-8 never throws: each bad
// sequence reads as U+FFFD, so such text still compares and splits deterministically.

// True when both texts are equal under canonical equivalence (same NFD form).
bool canonicallyEqual(std::string_view a, std::string_view b);

// Locale-independent full lowercase mapping of the whole text, then split into runs of letters,
// marks and numbers (general categories L, M, N); every other character separates words.
// Words keep the form of the lower-cased text.
std::vector<std::string> lowercaseWords(std::string_view text);

// The same words, each in canonical form (NFD), so that equal bytes mean equal words.
std::vector<std::string> canonicalLowercaseWords(std::string_view text);

// The text's characters (code points), each as its UTF-8 bytes.
std::vector<std::string> characters(std::string_view text);

// Byte offsets of the extended grapheme cluster boundaries (user-perceived characters; ICU
// character break iterator, root locale): 0 first, text.size() last; an empty text gives {0}.
// Each ill-formed sequence counts as one character of its own.
std::vector<std::size_t> graphemeBoundaries(std::string_view text);

}  // namespace transcriber
