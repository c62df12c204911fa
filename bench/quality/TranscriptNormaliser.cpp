#include "bench/quality/TranscriptNormaliser.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "transcript/UnicodeText.h"

namespace transcriber {
namespace {

bool isDigits(std::string_view word) {
    return !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
}

// Signs that are said aloud become words, and so does the dot inside an address; then the text
// is lower-cased and split into runs of letters and digits, ß written ss.
std::vector<std::string> rawWords(std::string_view text) {
    static const std::map<std::string_view, std::string_view> spokenSigns = {
        {"\xE2\x82\xAC", " euro "}, {"%", " prozent "}, {"@", " at "}, {"&", " und "}};
    const auto isLetterByte = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               static_cast<unsigned char>(c) >= 0x80;
    };
    std::string spelled;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '.' && i > 0 && i + 1 < text.size() && isLetterByte(text[i - 1]) &&
            isLetterByte(text[i + 1])) {
            spelled += " punkt ";
            continue;
        }
        const auto sign = std::find_if(spokenSigns.begin(), spokenSigns.end(), [&](const auto& s) {
            return text.substr(i).starts_with(s.first);
        });
        if (sign == spokenSigns.end()) {
            spelled += text[i];
            continue;
        }
        spelled += sign->second;
        i += sign->first.size() - 1;
    }
    std::vector<std::string> words = lowercaseWords(spelled);
    for (std::string& word : words) {
        for (std::size_t at; (at = word.find("\xC3\x9F")) != std::string::npos;) {
            word.replace(at, 2, "ss");
        }
    }
    return words;
}

std::optional<long> belowHundred(std::string_view word, bool standalone) {
    static const std::map<std::string_view, long> simple = {
        {"null", 0},
        {"eins", 1},
        {"zwei", 2},
        {"zwo", 2},
        {"drei", 3},
        {"vier", 4},
        {"f\xC3\xBCnf", 5},
        {"sechs", 6},
        {"sieben", 7},
        {"acht", 8},
        {"neun", 9},
        {"zehn", 10},
        {"elf", 11},
        {"zw\xC3\xB6lf", 12},
        {"dreizehn", 13},
        {"vierzehn", 14},
        {"f\xC3\xBCnfzehn", 15},
        {"sechzehn", 16},
        {"siebzehn", 17},
        {"achtzehn", 18},
        {"neunzehn", 19},
        {"zwanzig", 20},
        {"dreissig", 30},
        {"vierzig", 40},
        {"f\xC3\xBCnfzig", 50},
        {"sechzig", 60},
        {"siebzig", 70},
        {"achtzig", 80},
        {"neunzig", 90},
    };
    // "ein" is an article on its own and a number only inside a compound.
    if (!standalone && word == "ein") {
        return 1;
    }
    if (const auto found = simple.find(word); found != simple.end()) {
        return found->second;
    }
    const std::size_t und = word.find("und");
    if (und == std::string_view::npos) {
        return std::nullopt;
    }
    const auto unit = belowHundred(word.substr(0, und), false);
    const auto tens = belowHundred(word.substr(und + 3), false);
    if (!unit || !tens || *unit < 1 || *unit > 9 || *tens < 20 || *tens % 10 != 0) {
        return std::nullopt;
    }
    return *unit + *tens;
}

// "<left>hundert<right>" or "<left>tausend<right>": left multiplies (nothing is one), right adds.
std::optional<long> scaled(std::string_view word, std::string_view scale, long factor,
                           std::optional<long> (*part)(std::string_view, bool), bool standalone) {
    const std::size_t at = word.find(scale);
    if (at == std::string_view::npos) {
        return part(word, standalone);
    }
    const std::string_view left = word.substr(0, at), right = word.substr(at + scale.size());
    const auto multiplier = left.empty() ? std::optional<long>(1) : part(left, false);
    const auto rest = right.empty() ? std::optional<long>(0) : part(right, false);
    if (!multiplier || !rest || *multiplier < 1 || *rest >= factor) {
        return std::nullopt;
    }
    return *multiplier * factor + *rest;
}

std::optional<long> belowThousand(std::string_view word, bool standalone) {
    return scaled(word, "hundert", 100, belowHundred, standalone);
}

std::optional<long> cardinal(std::string_view word) {
    return scaled(word, "tausend", 1000, belowThousand, true);
}

// "dritten", "zwanzigste", "ersten": a cardinal (or an irregular stem), then "t" or "st", then
// an inflection ending.
std::optional<long> ordinal(std::string_view word) {
    static const std::map<std::string_view, long> irregular = {
        {"er", 1}, {"drit", 3}, {"sieb", 7}, {"ach", 8}};
    for (std::string_view ending : {"e", "en", "er", "es", "em"}) {
        if (!word.ends_with(ending)) {
            continue;
        }
        const std::string_view base = word.substr(0, word.size() - ending.size());
        for (std::string_view marker : {"st", "t"}) {
            if (!base.ends_with(marker)) {
                continue;
            }
            const std::string_view stem = base.substr(0, base.size() - marker.size());
            if (const auto found = irregular.find(stem); found != irregular.end()) {
                return found->second;
            }
            if (const auto value = cardinal(stem)) {
                return value;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> normalisedWords(std::string_view text) {
    std::vector<std::string> words = rawWords(text);
    for (std::string& word : words) {
        if (isDigits(word)) {
            continue;
        }
        if (auto value = cardinal(word); value || (value = ordinal(word))) {
            word = std::to_string(*value);
        }
    }
    // "14 uhr 30" -> "14 30 uhr", "12 euro 50" -> "12 50 euro".
    for (std::size_t i = 0; i + 2 < words.size(); ++i) {
        if ((words[i + 1] == "uhr" || words[i + 1] == "euro") && isDigits(words[i]) &&
            isDigits(words[i + 2])) {
            std::swap(words[i + 1], words[i + 2]);
        }
    }
    std::vector<std::string> joined;
    for (std::string& word : words) {
        if (!joined.empty() && isDigits(joined.back()) && isDigits(word)) {
            joined.back() += word;
        } else {
            joined.push_back(std::move(word));
        }
    }
    return joined;
}

}  // namespace transcriber
