#include "summary/llama/PromptCache.h"

#include <algorithm>
#include <utility>

namespace transcriber {

namespace {

std::size_t commonPrefix(const std::vector<llama_token>& a, const std::vector<llama_token>& b) {
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(ia - a.begin());
}

}  // namespace

PromptCache::PromptCache(std::size_t byteLimit) : byteLimit_(byteLimit) {}

std::size_t PromptCache::resumePoint(std::size_t position, std::size_t sharedTokens) {
    if (position < sharedTokens) {
        return position / batchTokens * batchTokens;
    }
    return sharedTokens + (position - sharedTokens) / batchTokens * batchTokens;
}

std::size_t PromptCache::nextResumePoint(std::size_t position, std::size_t sharedTokens) {
    if (position < sharedTokens) {
        return std::min(sharedTokens, (position / batchTokens + 1) * batchTokens);
    }
    return resumePoint(position, sharedTokens) + batchTokens;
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
    const auto match = find(tokens, sharedTokens, limit, llama_n_ctx(context));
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
    std::vector<std::uint8_t> state(llama_state_seq_get_size(context, 0));
    if (llama_state_seq_get_data(context, state.data(), state.size(), 0) != state.size()) {
        return;
    }
    keep(std::vector<llama_token>(tokens.begin(),
                                  tokens.begin() + static_cast<std::ptrdiff_t>(count)),
         std::move(state));
}

}  // namespace transcriber
