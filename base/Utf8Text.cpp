#include "base/Utf8Text.h"

namespace transcriber {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Number of bytes a sequence starting with lead announces; 0 for bytes that cannot lead.
std::size_t announcedLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// Whether the second byte is allowed after lead (rules out overlong forms, surrogates and values
// past U+10FFFF), on top of being a continuation byte.
bool secondByteFits(unsigned char lead, unsigned char second) {
    if (!isContinuation(second)) {
        return false;
    }
    if (lead == 0xE0) {
        return second >= 0xA0;
    }
    if (lead == 0xED) {
        return second <= 0x9F;
    }
    if (lead == 0xF0) {
        return second >= 0x90;
    }
    if (lead == 0xF4) {
        return second <= 0x8F;
    }
    return true;
}

// Length of the valid (possibly cut-off) prefix of a sequence starting at bytes[at].
std::size_t wellFormedPrefix(std::string_view bytes, std::size_t at, std::size_t length) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t n = 1;
    while (n < length && at + n < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[at + n]);
        if (n == 1 ? !secondByteFits(lead, byte) : !isContinuation(byte)) {
            break;
        }
        ++n;
    }
    return n;
}

}  // namespace

std::size_t unfinishedUtf8Tail(std::string_view bytes) {
    const std::size_t lookBack = bytes.size() < 3 ? bytes.size() : 3;
    for (std::size_t back = 1; back <= lookBack; ++back) {
        const std::size_t at = bytes.size() - back;
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (isContinuation(byte)) {
            continue;
        }
        const std::size_t length = announcedLength(byte);
        const bool unfinished = length > back && wellFormedPrefix(bytes, at, length) == back;
        return unfinished ? back : 0;
    }
    return 0;
}

std::string validUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = announcedLength(static_cast<unsigned char>(bytes[at]));
        const std::size_t valid = length == 0 ? 0 : wellFormedPrefix(bytes, at, length);
        if (length != 0 && valid == length) {
            text.append(bytes.substr(at, length));
            at += length;
        } else {
            // One replacement for the lead byte with whatever valid continuation followed it.
            text.append(replacementCharacter);
            at += valid == 0 ? 1 : valid;
        }
    }
    return text;
}

}  // namespace transcriber
