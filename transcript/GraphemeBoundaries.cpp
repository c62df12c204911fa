#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <cstdint>
#include <memory>

#include "transcript/UnicodeText.h"

namespace transcriber {

namespace {

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// Fallback when ICU cannot be used (no break data, or a text beyond its 32-bit offsets): every
// byte that does not continue a UTF-8 sequence starts a character.
std::vector<std::size_t> codePointBoundaries(std::string_view text) {
    std::vector<std::size_t> boundaries{0};
    for (std::size_t offset = 1; offset < text.size(); ++offset) {
        if ((static_cast<unsigned char>(text[offset]) & 0xC0U) != 0x80U) {
            boundaries.push_back(offset);
        }
    }
    if (!text.empty()) {
        boundaries.push_back(text.size());
    }
    return boundaries;
}

}  // namespace

std::vector<std::size_t> graphemeBoundaries(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        return codePointBoundaries(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status));
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !utext || !iterator) {
        return codePointBoundaries(text);
    }
    iterator->setText(utext.get(), status);
    if (U_FAILURE(status)) {
        return codePointBoundaries(text);
    }
    std::vector<std::size_t> boundaries;
    for (std::int32_t boundary = iterator->first(); boundary != icu::BreakIterator::DONE;
         boundary = iterator->next()) {
        boundaries.push_back(static_cast<std::size_t>(boundary));
    }
    if (boundaries.empty() || boundaries.front() != 0) {
        boundaries.insert(boundaries.begin(), 0);
    }
    if (boundaries.back() != text.size()) {
        boundaries.push_back(text.size());
    }
    return boundaries;
}

}  // namespace transcriber
