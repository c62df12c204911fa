#include "summary/llama/DraftVerifier.h"

#include "common.h"
#include "sampling.h"
#include "summary/drafting/DraftAcceptance.h"
#include "summary/llama/LlamaEngineError.h"

namespace transcriber {

DraftVerifier::DraftVerifier(llama_context* context, common_sampler* sampler, int longestDraft)
    : context_(context), sampler_(sampler), batch_(llama_batch_init(longestDraft + 1, 0, 1)) {}

DraftVerifier::~DraftVerifier() { llama_batch_free(batch_); }

std::vector<llama_token> DraftVerifier::next(llama_token latest, int position,
                                             std::span<const llama_token> draft) {
    common_batch_clear(batch_);
    common_batch_add(batch_, latest, position, {0}, true);
    for (std::size_t i = 0; i < draft.size(); ++i) {
        common_batch_add(batch_, draft[i], position + 1 + static_cast<int>(i), {0}, true);
    }
    if (llama_decode(context_, batch_) != 0) {
        throw LlamaEngineError::engineFailure();
    }
    const llama_vocab* vocab = llama_model_get_vocab(llama_get_model(context_));
    auto tokens = acceptDraft<llama_token>(
        draft,
        [&](std::size_t at) {
            const llama_token token =
                common_sampler_sample(sampler_, context_, static_cast<int>(at));
            common_sampler_accept(sampler_, token, true);
            return token;
        },
        [&](llama_token token) { return llama_vocab_is_eog(vocab, token); });
    // Kept: the latest token and the accepted draft, one position each.
    if (!llama_memory_seq_rm(llama_get_memory(context_), 0,
                             position + static_cast<int>(tokens.size()), -1)) {
        throw LlamaEngineError::engineFailure();
    }
    return tokens;
}

}  // namespace transcriber
