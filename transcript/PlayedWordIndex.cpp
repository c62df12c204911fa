#include "transcript/PlayedWordIndex.h"

#include <algorithm>
#include <cmath>

#include "transcript/UnicodeText.h"

namespace transcriber {

PlayedWordIndex::PlayedWordIndex(const std::vector<PlayedSpeech>& played) {
    // An entry with a NaN time overlaps nothing, and leaving it out keeps the sort well defined.
    std::vector<std::size_t> order;
    order.reserve(played.size());
    for (std::size_t i = 0; i < played.size(); ++i) {
        if (!std::isnan(played[i].start) && !std::isnan(played[i].end)) {
            order.push_back(i);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return played[a].start < played[b].start;
    });

    for (const std::size_t i : order) {
        const PlayedSpeech& entry = played[i];
        std::vector<std::string> words = canonicalLowercaseWords(entry.text);
        if (words.empty()) {
            continue;
        }
        std::sort(words.begin(), words.end());
        words.erase(std::unique(words.begin(), words.end()), words.end());
        add(withWords_, entry.start, entry.end);
        for (std::string& word : words) {
            add(byWord_[std::move(word)], entry.start, entry.end);
        }
    }
}

void PlayedWordIndex::add(Entries& entries, double start, double end) {
    const double previousMax = entries.runningMaxEnd.empty() ? end : entries.runningMaxEnd.back();
    entries.starts.push_back(start);
    entries.runningMaxEnd.push_back(std::max(previousMax, end));
}

bool PlayedWordIndex::overlaps(const Entries& entries, double from, double to) {
    if (std::isnan(from) || std::isnan(to)) {
        return false;
    }
    const auto count = static_cast<std::size_t>(
        std::upper_bound(entries.starts.begin(), entries.starts.end(), to) -
        entries.starts.begin());
    return count > 0 && entries.runningMaxEnd[count - 1] >= from;
}

bool PlayedWordIndex::anyWordNear(double from, double to) const {
    return overlaps(withWords_, from, to);
}

bool PlayedWordIndex::wordNear(const std::string& word, double from, double to) const {
    const auto found = byWord_.find(word);
    return found != byWord_.end() && overlaps(found->second, from, to);
}

}  // namespace transcriber
