#include "summary/drafting/DraftLookup.h"

#include <algorithm>

namespace transcriber {

DraftLookup::DraftLookup(std::size_t longestKey, std::size_t shortestKey)
    : longestKey_(longestKey), shortestKey_(std::max<std::size_t>(shortestKey, 1)) {}

void DraftLookup::add(std::int32_t token) { seen_.push_back(token); }

void DraftLookup::add(std::span<const std::int32_t> tokens) {
    seen_.insert(seen_.end(), tokens.begin(), tokens.end());
}

std::vector<std::int32_t> DraftLookup::draft(std::span<const std::int32_t> pending,
                                             std::size_t count) const {
    const std::size_t length = seen_.size() + pending.size();
    const auto at = [&](std::size_t index) {
        return index < seen_.size() ? seen_[index] : pending[index - seen_.size()];
    };
    const auto matchesKey = [&](std::size_t start, std::size_t keyLength) {
        for (std::size_t i = 0; i < keyLength; ++i) {
            if (at(start + i) != at(length - keyLength + i)) {
                return false;
            }
        }
        return true;
    };
    std::vector<std::int32_t> continuation;
    if (length < 2 || count == 0) {
        return continuation;
    }
    // A key needs at least one token before it.
    for (std::size_t keyLength = std::min(longestKey_, length - 1); keyLength >= shortestKey_;
         --keyLength) {
        // Latest occurrence first; the key's own place at the end does not count.
        for (std::size_t start = length - keyLength; start-- > 0;) {
            if (!matchesKey(start, keyLength)) {
                continue;
            }
            const std::size_t from = start + keyLength;
            for (std::size_t i = from; i < length && continuation.size() < count; ++i) {
                continuation.push_back(at(i));
            }
            return continuation;
        }
    }
    return continuation;
}

}  // namespace transcriber
