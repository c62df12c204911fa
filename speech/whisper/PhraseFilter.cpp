#include "speech/whisper/PhraseFilter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>
#include <vector>

#include "transcript/UnicodeText.h"

namespace transcriber {
namespace {

std::string asciiLowercase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return lower;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> result;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) {
        result.push_back(word);
    }
    return result;
}

// A word compared without letter case and without punctuation around it.
std::string comparable(std::string_view word) {
    const auto isPunctuation = [](char c) {
        return std::ispunct(static_cast<unsigned char>(c)) != 0;
    };
    std::size_t first = 0, last = word.size();
    while (first < last && isPunctuation(word[first])) {
        ++first;
    }
    while (last > first && isPunctuation(word[last - 1])) {
        --last;
    }
    return asciiLowercase(word.substr(first, last - first));
}

std::vector<std::string> comparableWords(std::string_view text) {
    std::vector<std::string> result;
    for (const auto& word : words(text)) {
        std::string c = comparable(word);
        if (!c.empty()) {
            result.push_back(std::move(c));
        }
    }
    return result;
}

template <typename Piece>
bool sameRun(const std::vector<Piece>& w, std::size_t a, std::size_t b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (w[a + i] != w[b + i]) {
            return false;
        }
    }
    return true;
}

// How often the run of `length` pieces at `at` repeats back to back (1: not at all).
template <typename Piece>
std::size_t repeatsAt(const std::vector<Piece>& pieces, std::size_t at, std::size_t length) {
    std::size_t repeats = 1;
    while (at + (repeats + 1) * length <= pieces.size() &&
           sameRun(pieces, at, at + repeats * length, length)) {
        ++repeats;
    }
    return repeats;
}

// Walks the pieces (words or characters) and hands the ones that stay to keep(first, count):
// a run of one to eight pieces repeated back to back is a loop when isLoop(length, repeats)
// says so, and is kept once. Shorter runs are tried first.
template <typename Piece, typename IsLoop, typename Keep>
void keepLoopsOnce(const std::vector<Piece>& pieces, IsLoop isLoop, Keep keep) {
    std::size_t at = 0;
    while (at < pieces.size()) {
        std::size_t step = 1;
        for (std::size_t length = 1; length <= 8 && step == 1; ++length) {
            const std::size_t repeats = repeatsAt(pieces, at, length);
            if (isLoop(length, repeats)) {
                keep(at, length);
                step = repeats * length;
            }
        }
        if (step == 1) {
            keep(at, 1);
        }
        at += step;
    }
}

// A word with loops inside it kept once: "hahahahahaha", "nein,nein,nein,nein", a letter or
// sign held for a dozen characters. Only runs of twelve characters or more count, so numbers
// such as 10000000 and doubled syllables ("Papa", "Tamtam") stay.
std::string withoutCharacterLoops(std::string_view word) {
    const std::vector<std::string> chars = characters(word);
    std::string kept;
    keepLoopsOnce(
        chars,
        [](std::size_t length, std::size_t repeats) {
            return repeats >= 4 && repeats * length >= 12;
        },
        [&](std::size_t first, std::size_t count) {
            for (std::size_t i = first; i < first + count; ++i) {
                kept += chars[i];
            }
        });
    return kept;
}

}  // namespace

bool isKnownHallucination(std::string_view text) {
    const std::string lower = asciiLowercase(text);
    static constexpr std::array credits = {
        "untertitel im auftrag",
        "untertitel der amara",
        "untertitelung",
        "amara.org",
        "untertitel: ",
        "untertitel von",
        "fürs zuschauen",
        "für's zuschauen",
        "für das zuschauen",
        "copyright wdr",
        "copyright swr",
        "copyright zdf",
        "swr 20",
        "zdf 20",
        "zdf für funk",
    };
    for (const char* credit : credits) {
        if (lower.find(credit) != std::string::npos) {
            return true;
        }
    }
    // Nothing but a sound annotation: "[Musik]", "(Applaus)", "*Lachen*", "♪ ♪".
    const std::string trimmed = comparable(lower);
    const bool bracketed =
        !lower.empty() && std::string_view("[(*").find(lower.front()) != std::string_view::npos;
    // Spaces and the bytes of the note signs U+266A and U+266B only.
    const bool onlyNotes = lower.find_first_not_of(" \xE2\x99\xAA\xAB") == std::string::npos;
    return (bracketed && words(lower).size() <= 3) || onlyNotes || trimmed.empty();
}

std::string withoutPhraseLoops(std::string_view text) {
    std::vector<std::string> original;
    for (const auto& word : words(text)) {
        original.push_back(withoutCharacterLoops(word));
    }
    std::vector<std::string> compared;
    for (const auto& word : original) {
        compared.push_back(comparable(word));
    }

    std::string joined;
    keepLoopsOnce(
        compared,
        [](std::size_t length, std::size_t repeats) { return repeats >= (length == 1 ? 5u : 3u); },
        [&](std::size_t first, std::size_t count) {
            for (std::size_t i = first; i < first + count; ++i) {
                if (!joined.empty()) {
                    joined += ' ';
                }
                joined += original[i];
            }
        });
    return joined;
}

bool isRepeatedPhrase(std::string_view previous, std::string_view text) {
    const auto a = comparableWords(previous);
    return a.size() >= 3 && a == comparableWords(text);
}

}  // namespace transcriber
