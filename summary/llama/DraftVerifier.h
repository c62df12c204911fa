#pragma once

#include <span>
#include <vector>

#include "llama.h"

struct common_sampler;

namespace transcriber {

// One step of the answer loop: evaluates the latest answer token together with a draft of the
// tokens after it in one batch, then samples position by position (acceptDraft) and keeps the
// tokens the sampler produces. Without a draft this is exactly one step of plain decoding. The
// generation loop owns it, with the context and the sampler it borrows, on its own thread.
class DraftVerifier {
  public:
    DraftVerifier(llama_context* context, common_sampler* sampler, int longestDraft);
    ~DraftVerifier();
    DraftVerifier(const DraftVerifier&) = delete;
    DraftVerifier& operator=(const DraftVerifier&) = delete;

    // `latest` is the latest answer token, evaluated here at `position`; the draft follows it.
    // Returns the next answer tokens (at least one; the sampler has taken a step for each). All
    // but the last are the accepted draft and stay evaluated; the context forgets the rest.
    // Throws LlamaEngineError::engineFailure when the engine fails to evaluate.
    std::vector<llama_token> next(llama_token latest, int position,
                                  std::span<const llama_token> draft);

  private:
    llama_context* context_;
    common_sampler* sampler_;
    llama_batch batch_;
};

}  // namespace transcriber
