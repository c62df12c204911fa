#include "summary/llama/AnswerDrafter.h"

#include <cmath>

#include "common.h"
#include "summary/llama/LlamaEngineError.h"

namespace transcriber {

namespace {

// Forced text longer than a JSON key is not worth one batch.
constexpr std::size_t longestForcedText = 24;
// Keys of the n-gram lookup: three tokens down to two; one token matches too often by chance.
constexpr std::size_t longestKey = 3;
constexpr std::size_t shortestKey = 2;

bool admits(llama_sampler* grammar, llama_token token) {
    llama_token_data candidate{token, 0.0F, 0.0F};
    llama_token_data_array candidates{&candidate, 1, -1, false};
    llama_sampler_apply(grammar, &candidates);
    return std::isfinite(candidate.logit);
}

}  // namespace

AnswerDrafter::AnswerDrafter(const llama_vocab* vocab, const std::string& grammar,
                             std::span<const llama_token> prompt, const DraftSettings& settings)
    : vocab_(vocab),
      settings_(settings),
      grammar_(drafting() ? llama_sampler_init_grammar(vocab, grammar.c_str(), "root") : nullptr),
      end_(llama_vocab_eot(vocab) != LLAMA_TOKEN_NULL ? llama_vocab_eot(vocab)
                                                      : llama_vocab_eos(vocab)),
      lookup_(longestKey, shortestKey) {
    if (!drafting()) {
        return;
    }
    if (!grammar_) {
        throw LlamaEngineError::engineFailure();
    }
    for (char character = ' '; character <= '~'; ++character) {
        const auto tokens = common_tokenize(vocab, std::string(1, character), false, false);
        if (tokens.size() == 1) {
            probes_.push_back({tokens.front(), 0.0F, 0.0F});
        }
    }
    probes_.push_back({end_, 0.0F, 0.0F});
    if (settings_.promptLookup) {
        lookup_.add(prompt);
    }
}

bool AnswerDrafter::drafting() const {
    return (settings_.forcedText || settings_.promptLookup) && settings_.longestDraft > 0;
}

void AnswerDrafter::accept(llama_token token) {
    if (!drafting() || llama_vocab_is_eog(vocab_, token)) {
        return;
    }
    llama_sampler_accept(grammar_.get(), token);
    if (settings_.promptLookup) {
        lookup_.add(token);
    }
}

llama_token AnswerDrafter::forcedToken(llama_sampler* grammar) const {
    auto candidates = probes_;
    llama_token_data_array array{candidates.data(), candidates.size(), -1, false};
    llama_sampler_apply(grammar, &array);
    llama_token forced = LLAMA_TOKEN_NULL;
    for (const auto& candidate : candidates) {
        if (!std::isfinite(candidate.logit)) {
            continue;
        }
        if (forced != LLAMA_TOKEN_NULL) {
            return LLAMA_TOKEN_NULL;
        }
        forced = candidate.id;
    }
    return forced;
}

std::vector<llama_token> AnswerDrafter::draft(std::size_t count) {
    std::vector<llama_token> drafted;
    if (!drafting() || count == 0) {
        return drafted;
    }
    // The grammar after the drafted tokens, copied only once a drafted token must be accepted.
    SamplerPointer ahead;
    const auto state = [&] { return ahead ? ahead.get() : grammar_.get(); };
    const auto advance = [&](llama_token token) {
        if (!ahead) {
            ahead.reset(llama_sampler_clone(grammar_.get()));
        }
        llama_sampler_accept(ahead.get(), token);
    };
    if (settings_.forcedText) {
        std::string text;
        while (text.size() < longestForcedText) {
            const llama_token forced = forcedToken(state());
            if (forced == LLAMA_TOKEN_NULL) {
                break;
            }
            if (forced == end_) {
                if (text.empty()) {
                    return {end_};
                }
                break;
            }
            text += common_token_to_piece(vocab_, forced, false);
            advance(forced);
        }
        drafted = common_tokenize(vocab_, text, false, false);
        if (drafted.size() >= count) {
            drafted.resize(count);
            return drafted;
        }
    }
    if (settings_.promptLookup) {
        for (const llama_token token : lookup_.draft(drafted, count - drafted.size())) {
            if (!admits(state(), token)) {
                break;
            }
            drafted.push_back(token);
            if (llama_vocab_is_eog(vocab_, token)) {
                break;
            }
            advance(token);
        }
    }
    return drafted;
}

}  // namespace transcriber
