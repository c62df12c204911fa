#include "speech/ResultText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "base/Utf8Text.h"

namespace transcriber {

std::string trimmedResultText(std::string_view text) {
    const std::string valid = validUtf8(text);
    std::size_t contentStart = std::string::npos;  // the first character that is not white space
    std::size_t contentEnd = 0;                    // the end of the last one
    const auto length = static_cast<std::int32_t>(valid.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const auto start = static_cast<std::size_t>(offset);
        UChar32 c = 0;
// ICU's decoding macro narrows ints internally.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
        U8_NEXT_UNSAFE(valid.data(), offset, c);
#pragma GCC diagnostic pop
        if (!u_isUWhiteSpace(c)) {
            if (contentStart == std::string::npos) {
                contentStart = start;
            }
            contentEnd = static_cast<std::size_t>(offset);
        }
    }
    if (contentStart == std::string::npos) {
        return {};
    }
    return valid.substr(contentStart, contentEnd - contentStart);
}

}  // namespace transcriber
