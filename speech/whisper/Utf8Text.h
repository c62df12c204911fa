#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace transcriber {

// whisper's tokens are byte sequences: one character (an umlaut, say) can be split over two
// tokens, and so over two segments. These keep the bytes together until they form text.

// Length of an unfinished multi-byte character at the end of bytes (0 to 3), i.e. a lead byte
// followed by fewer continuation bytes than it announces. Such a tail belongs to what follows.
std::size_t unfinishedUtf8Tail(std::string_view bytes);

// bytes as valid UTF-8: every ill-formed sequence (stray continuation bytes, overlong forms,
// surrogates, values past U+10FFFF, truncated characters) becomes U+FFFD.
std::string validUtf8(std::string_view bytes);

}  // namespace transcriber
