#pragma once

#include <string>
#include <string_view>

namespace transcriber {

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD (one per maximal ill-formed
// subpart, as Unicode recommends); well-formed text comes back unchanged. Token pieces of a
// language model can end inside a character or hold stray bytes.
std::string repairedUtf8(std::string_view text);

}  // namespace transcriber
