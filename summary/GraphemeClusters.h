#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace transcriber {

// Byte offsets of the extended grapheme cluster boundaries of UTF-8 text (ICU character break
// iterator, root locale): 0 first, text.size() last; an empty text gives {0}. Ill-formed UTF-8 is
// never rejected: each ill-formed sequence counts as one character of its own.
std::vector<std::size_t> graphemeBoundaries(std::string_view text);

}  // namespace transcriber
