#include "summary/llama/PromptCache.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "summary/llama/PromptBatch.h"

namespace transcriber {

namespace {

std::size_t commonPrefix(const std::vector<llama_token>& a, const std::vector<llama_token>& b) {
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(ia - a.begin());
}

std::vector<llama_token> beginning(const std::vector<llama_token>& tokens, std::size_t count) {
    return {tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::optional<std::vector<std::uint8_t>> sequenceState(llama_context* context) {
    std::vector<std::uint8_t> state(llama_state_seq_get_size(context, 0));
    if (llama_state_seq_get_data(context, state.data(), state.size(), 0) != state.size()) {
        return std::nullopt;
    }
    return state;
}

}  // namespace

PromptCache::PromptCache(std::size_t byteLimit, OpeningStore openings)
    : byteLimit_(byteLimit), openings_(std::move(openings)) {}

void PromptCache::identifyModel(std::string identity) {
    const std::lock_guard lock(mutex_);
    modelIdentity_ = std::move(identity);
}

std::string PromptCache::storedIdentity(llama_context* context) const {
    const std::lock_guard lock(mutex_);
    if (modelIdentity_.empty()) {
        return {};
    }
    // Prompt batches run on the batch threads.
    return modelIdentity_ + "\nthreads " + std::to_string(llama_n_threads_batch(context));
}

void PromptCache::loadOpening(llama_context* context, const std::vector<llama_token>& tokens,
                              std::size_t sharedTokens) {
    const auto identity = storedIdentity(context);
    if (identity.empty()) {
        return;
    }
    auto opening = beginning(tokens, sharedTokens);
    if (auto state = openings_.load(identity, opening)) {
        keep(std::move(opening), std::move(*state));
    }
}

std::size_t PromptCache::resumePoint(std::size_t position, std::size_t sharedTokens) {
    if (position < sharedTokens) {
        return position / promptBatchTokens * promptBatchTokens;
    }
    return sharedTokens + (position - sharedTokens) / promptBatchTokens * promptBatchTokens;
}

std::size_t PromptCache::nextResumePoint(std::size_t position, std::size_t sharedTokens) {
    if (position < sharedTokens) {
        return std::min(sharedTokens, (position / promptBatchTokens + 1) * promptBatchTokens);
    }
    return resumePoint(position, sharedTokens) + promptBatchTokens;
}

PromptCache::Match PromptCache::find(const std::vector<llama_token>& tokens,
                                     std::size_t sharedTokens, std::size_t limit,
                                     std::size_t capacity) {
    const std::lock_guard lock(mutex_);
    Entry* best = nullptr;
    std::size_t served = 0;
    for (auto& entry : entries_) {
        if (entry.tokens.size() > capacity) {
            continue;
        }
        const auto shared =
            resumePoint(std::min(commonPrefix(entry.tokens, tokens), limit), sharedTokens);
        // Of two that serve as much, the smaller state is cheaper to restore.
        if (shared > served ||
            (shared == served && best != nullptr && entry.tokens.size() < best->tokens.size())) {
            best = &entry;
            served = shared;
        }
    }
    if (best == nullptr || served == 0) {
        return {};
    }
    best->lastUse = ++uses_;
    return {best->state, served};
}

void PromptCache::keep(std::vector<llama_token> tokens, std::vector<std::uint8_t> state) {
    const std::lock_guard lock(mutex_);
    if (state.size() > byteLimit_) {
        return;
    }
    std::erase_if(entries_, [&tokens](const Entry& entry) {
        return commonPrefix(entry.tokens, tokens) == entry.tokens.size();
    });
    entries_.push_back({std::move(tokens),
                        std::make_shared<const std::vector<std::uint8_t>>(std::move(state)),
                        ++uses_});
    const auto total = [this] {
        std::size_t sum = 0;
        for (const auto& entry : entries_) {
            sum += entry.state->size();
        }
        return sum;
    };
    while (total() > byteLimit_) {
        entries_.erase(
            std::min_element(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; }));
    }
}

std::size_t PromptCache::bytes() const {
    const std::lock_guard lock(mutex_);
    std::size_t sum = 0;
    for (const auto& entry : entries_) {
        sum += entry.state->size();
    }
    return sum;
}

std::size_t PromptCache::restore(llama_context* context, const std::vector<llama_token>& tokens,
                                 std::size_t sharedTokens, std::size_t limit) {
    const std::size_t capacity = llama_n_ctx(context);
    if (sharedTokens > 0 && sharedTokens <= std::min(limit, tokens.size()) &&
        find(tokens, sharedTokens, limit, capacity).tokens < sharedTokens) {
        loadOpening(context, tokens, sharedTokens);
    }
    const auto match = find(tokens, sharedTokens, limit, capacity);
    if (match.tokens == 0) {
        return 0;
    }
    auto* memory = llama_get_memory(context);
    if (llama_state_seq_set_data(context, match.state->data(), match.state->size(), 0) == 0) {
        llama_memory_clear(memory, true);
        return 0;
    }
    if (!llama_memory_seq_rm(memory, 0, static_cast<llama_pos>(match.tokens), -1)) {
        llama_memory_clear(memory, true);
        return 0;
    }
    return match.tokens;
}

void PromptCache::keep(llama_context* context, const std::vector<llama_token>& tokens,
                       std::size_t count) {
    if (auto state = sequenceState(context)) {
        keep(beginning(tokens, count), std::move(*state));
    }
}

void PromptCache::keepOpening(llama_context* context, const std::vector<llama_token>& tokens,
                              std::size_t sharedTokens) {
    auto state = sequenceState(context);
    if (!state) {
        return;
    }
    auto opening = beginning(tokens, sharedTokens);
    openings_.save(storedIdentity(context), opening, *state);
    keep(std::move(opening), std::move(*state));
}

}  // namespace transcriber
