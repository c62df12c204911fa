#pragma once

#include <optional>
#include <string>

#include "speech/platform/Locale.h"

namespace transcriber {

// The locale the whisper recogniser offers for a wanted one: "de_DE" for every German locale
// ("de", "de_AT", "de-CH", ...), the locale itself (as language_REGION) for the other languages
// whisper knows, nothing otherwise.
std::optional<Locale> whisperSupportedLocale(const Locale& wanted);

// whisper's language code for a locale: its language part in lower case ("de" for "de_DE").
std::string whisperLanguage(const Locale& locale);

}  // namespace transcriber
