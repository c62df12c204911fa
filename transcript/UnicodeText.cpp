#include "transcript/UnicodeText.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace transcriber {
namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
    // ICU lengths are 32-bit; no phrase or record field comes near that, so longer input is cut.
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

const icu::Normalizer2& nfd() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getNFDInstance(status);
    // The NFD data is built into libicuuc; failing to load it means a broken installation.
    if (U_FAILURE(status) || instance == nullptr) {
        std::abort();
    }
    return *instance;
}

icu::UnicodeString decomposed(const icu::UnicodeString& text) {
    const icu::Normalizer2& normalizer = nfd();
    UErrorCode status = U_ZERO_ERROR;
    if (normalizer.isNormalized(text, status) && U_SUCCESS(status)) {
        return text;
    }
    status = U_ZERO_ERROR;
    icu::UnicodeString result = normalizer.normalize(text, status);
    return U_SUCCESS(status) ? result : text;
}

bool isWordCharacter(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

std::vector<icu::UnicodeString> splitLowercaseWords(std::string_view text) {
    icu::UnicodeString lower = fromUtf8(text);
    lower.toLower(icu::Locale::getRoot());

    std::vector<icu::UnicodeString> words;
    int32_t wordStart = -1;
    for (int32_t i = 0; i < lower.length();) {
        const UChar32 c = lower.char32At(i);
        if (isWordCharacter(c)) {
            if (wordStart < 0) {
                wordStart = i;
            }
        } else if (wordStart >= 0) {
            words.emplace_back(lower, wordStart, i - wordStart);
            wordStart = -1;
        }
        i += U16_LENGTH(c);
    }
    if (wordStart >= 0) {
        words.emplace_back(lower, wordStart);
    }
    return words;
}

}  // namespace

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    return decomposed(fromUtf8(a)) == decomposed(fromUtf8(b));
}

std::vector<std::string> lowercaseWords(std::string_view text) {
    std::vector<std::string> words;
    for (const icu::UnicodeString& word : splitLowercaseWords(text)) {
        words.push_back(toUtf8(word));
    }
    return words;
}

std::vector<std::string> characters(std::string_view text) {
    const icu::UnicodeString unicode = fromUtf8(text);
    std::vector<std::string> result;
    for (int32_t i = 0; i < unicode.length();) {
        const UChar32 c = unicode.char32At(i);
        result.push_back(toUtf8(icu::UnicodeString(c)));
        i += U16_LENGTH(c);
    }
    return result;
}

std::vector<std::string> canonicalLowercaseWords(std::string_view text) {
    std::vector<std::string> words;
    for (const icu::UnicodeString& word : splitLowercaseWords(text)) {
        words.push_back(toUtf8(decomposed(word)));
    }
    return words;
}

}  // namespace transcriber
