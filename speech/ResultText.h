#pragma once

#include <string>
#include <string_view>

namespace transcriber {

// A recogniser's text as it goes into a segment: white space and line breaks trimmed at both
// ends, and any ill-formed UTF-8 sequence replaced by U+FFFD so that only valid UTF-8 leaves the
// speech side.
std::string trimmedResultText(std::string_view text);

}  // namespace transcriber
