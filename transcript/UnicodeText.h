#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace transcriber {

// Unicode operations on UTF-8 text, backed by ICU. Ill-formed UTF-8 never throws: each bad
// sequence reads as U+FFFD, so such text still compares and splits deterministically.

// True when both texts are equal under canonical equivalence (same NFD form).
bool canonicallyEqual(std::string_view a, std::string_view b);

// Canonical decomposition (NFD) in UTF-8; canonically equivalent texts give identical bytes.
std::string canonicalForm(std::string_view text);

// Locale-independent full lowercase mapping, split into runs of letters, marks and numbers
// (general categories L, M, N); every other character separates words. Words in NFD.
std::vector<std::string> lowercaseWords(std::string_view text);

}  // namespace transcriber
