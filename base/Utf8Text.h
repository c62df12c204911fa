#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace transcriber {

// Well-formed UTF-8 as Unicode defines it (no overlong forms, no surrogates, nothing past
// U+10FFFF). The engines hand out text as bytes: a recogniser's or language model's token can end
// inside a character or hold stray bytes. Pure functions; any thread.

// bytes as valid UTF-8: every maximal ill-formed subpart (stray continuation bytes, overlong
// forms, surrogates, values past U+10FFFF, truncated characters) becomes one U+FFFD, as Unicode
// recommends; well-formed text comes back unchanged.
std::string validUtf8(std::string_view bytes);

// Length of an unfinished multi-byte character at the end of bytes (0 to 3), i.e. a lead byte
// followed by fewer continuation bytes than it announces. Such a tail belongs to what follows.
std::size_t unfinishedUtf8Tail(std::string_view bytes);

}  // namespace transcriber
