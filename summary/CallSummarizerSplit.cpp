#include <algorithm>

#include "summary/CallSummarizer.h"
#include "transcript/UnicodeText.h"

namespace transcriber {

namespace {

// A run of characters [first, last) of the text, by character index.
struct CharacterRange {
    std::size_t first;
    std::size_t last;

    std::size_t length() const { return last - first; }
};

// Lines end at every lone line feed; a carriage return and line feed pair is one character and
// ends nothing. Empty lines stay, and an empty text is one empty line.
std::vector<CharacterRange> lines(std::string_view text,
                                  const std::vector<std::size_t>& boundaries) {
    std::vector<CharacterRange> result;
    const std::size_t characters = boundaries.size() - 1;
    std::size_t lineStart = 0;
    for (std::size_t character = 0; character < characters; ++character) {
        const std::size_t begin = boundaries[character];
        if (boundaries[character + 1] - begin == 1 && text[begin] == '\n') {
            result.push_back({lineStart, character});
            lineStart = character + 1;
        }
    }
    result.push_back({lineStart, characters});
    return result;
}

// A line longer than the limit becomes full-length parts and a rest of 1 to limit characters.
void appendParts(const CharacterRange& line, std::size_t limit,
                 std::vector<CharacterRange>& parts) {
    std::size_t first = line.first;
    while (line.last - first > limit) {
        parts.push_back({first, first + limit});
        first += limit;
    }
    parts.push_back({first, line.last});
}

}  // namespace

std::vector<std::string> CallSummarizer::split(std::string_view text, std::size_t limit) {
    limit = std::max<std::size_t>(limit, 1);
    const auto boundaries = graphemeBoundaries(text);
    std::vector<CharacterRange> parts;
    for (const auto& line : lines(text, boundaries)) {
        appendParts(line, limit, parts);
    }

    std::vector<std::string> chunks;
    std::string current;
    std::size_t currentLength = 0;
    for (const auto& part : parts) {
        if (!current.empty() && currentLength + 1 + part.length() > limit) {
            chunks.push_back(std::move(current));
            current.clear();
            currentLength = 0;
        }
        const auto bytes =
            text.substr(boundaries[part.first], boundaries[part.last] - boundaries[part.first]);
        if (current.empty()) {
            // An empty line at the start of a chunk leaves it empty, and so disappears.
            current.assign(bytes);
            currentLength = part.length();
        } else {
            current += '\n';
            current += bytes;
            currentLength += 1 + part.length();
        }
    }
    if (!current.empty()) {
        chunks.push_back(std::move(current));
    }
    return chunks;
}

}  // namespace transcriber
