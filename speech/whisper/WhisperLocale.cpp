#include "speech/whisper/WhisperLocale.h"

#include <algorithm>
#include <cctype>

#include "engines/EngineLogs.h"
#include "whisper.h"

namespace transcriber {
namespace {

std::string transformed(std::string text, int (*change)(int)) {
    std::transform(text.begin(), text.end(), text.begin(), [change](char c) {
        return static_cast<char>(change(static_cast<unsigned char>(c)));
    });
    return text;
}

bool isLetters(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

std::string whisperLanguage(const Locale& locale) {
    const std::string& id = locale.identifier;
    return transformed(id.substr(0, id.find_first_of("_-")), ::tolower);
}

std::optional<Locale> whisperSupportedLocale(const Locale& wanted) {
    const std::string language = whisperLanguage(wanted);
    // whisper's codes are two or three letters; "auto" and the like are no locales.
    if (language.size() < 2 || language.size() > 3 || !isLetters(language)) {
        return std::nullopt;
    }
    silenceEngineLogs();  // whisper logs unknown languages
    if (whisper_lang_id(language.c_str()) < 0) {
        return std::nullopt;
    }
    if (language == "de") {
        return Locale{"de_DE"};
    }
    const auto separator = wanted.identifier.find_first_of("_-");
    if (separator == std::string::npos) {
        return Locale{language};
    }
    const std::string region = wanted.identifier.substr(
        separator + 1, wanted.identifier.find_first_of("_-.@", separator + 1) - separator - 1);
    if (region.empty()) {
        return Locale{language};
    }
    return Locale{language + "_" + transformed(region, ::toupper)};
}

}  // namespace transcriber
