#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "llama.h"
#include "summary/drafting/DraftLookup.h"
#include "summary/llama/LlamaSettings.h"

namespace transcriber {

// Proposes the next answer tokens for the generation loop to verify in one batch: first the text
// the grammar allows in only one way (JSON keys), tokenized, then the continuation of an n-gram
// of the prompt and the answer so far (DraftLookup); only tokens the grammar admits. A draft is a
// guess: the loop keeps only what the sampler itself produces. The generation loop owns an
// instance per request and calls it on its own thread.
class AnswerDrafter {
  public:
    // Throws LlamaEngineError::engineFailure when the grammar does not parse.
    AnswerDrafter(const llama_vocab* vocab, const std::string& grammar,
                  std::span<const llama_token> prompt, const DraftSettings& settings);

    // Every answer token, in order.
    void accept(llama_token token);
    // At most `count` tokens; empty when nothing is worth drafting.
    std::vector<llama_token> draft(std::size_t count);

  private:
    bool drafting() const;

    struct SamplerDeleter {
        void operator()(llama_sampler* sampler) const { llama_sampler_free(sampler); }
    };
    using SamplerPointer = std::unique_ptr<llama_sampler, SamplerDeleter>;

    // The one character token the grammar admits next, or end_ when only the end of the answer
    // is admitted; LLAMA_TOKEN_NULL when more than one (or none) is.
    llama_token forcedToken(llama_sampler* grammar) const;

    const llama_vocab* vocab_;
    DraftSettings settings_;
    SamplerPointer grammar_;                // the grammar after the answer so far
    std::vector<llama_token_data> probes_;  // one token per printable ASCII character, and end_
    llama_token end_;
    DraftLookup lookup_;
};

}  // namespace transcriber
