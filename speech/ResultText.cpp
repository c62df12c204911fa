#include "speech/ResultText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace transcriber {

std::string trimmedResultText(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    std::size_t contentEnd = 0;  // end of the last character that is not white space
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 c = 0;
// ICU's decoding macro narrows ints internally.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
        U8_NEXT(text.data(), offset, length, c);
#pragma GCC diagnostic pop
        if (c < 0) {
            c = 0xFFFD;
        }
        if (valid.empty() && u_isUWhiteSpace(c)) {
            continue;
        }
        char buffer[U8_MAX_LENGTH];
        std::int32_t size = 0;
        U8_APPEND_UNSAFE(buffer, size, c);
        valid.append(buffer, static_cast<std::size_t>(size));
        if (!u_isUWhiteSpace(c)) {
            contentEnd = valid.size();
        }
    }
    valid.resize(contentEnd);
    return valid;
}

}  // namespace transcriber
