#include "summary/llama/PromptCache.h"

namespace transcriber {

std::size_t PromptCache::restore(llama_context* context, const std::vector<llama_token>& opening) {
    const std::lock_guard lock(mutex_);
    if (tokens_.empty() || tokens_ != opening) {
        return 0;
    }
    if (llama_state_seq_set_data(context, state_.data(), state_.size(), 0) == 0) {
        llama_memory_clear(llama_get_memory(context), true);
        return 0;
    }
    return tokens_.size();
}

void PromptCache::keep(llama_context* context, const std::vector<llama_token>& opening) {
    const std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> state(llama_state_seq_get_size(context, 0));
    if (llama_state_seq_get_data(context, state.data(), state.size(), 0) != state.size()) {
        return;
    }
    tokens_ = opening;
    state_ = std::move(state);
}

}  // namespace transcriber
