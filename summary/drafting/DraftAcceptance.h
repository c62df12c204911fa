#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace transcriber {

// Verifies a draft after the engine has evaluated the last answer token and the drafted tokens
// in one batch. `sampleAt(i)` samples from the logits at batch position i (the position after
// the last answer token for i = 0, after draft[i - 1] otherwise) and advances the sampler by one
// step, exactly as plain decoding samples a step. Positions are sampled in order while the
// sampled token equals the draft; the first token that differs, the token after a fully accepted
// draft, or an end token ends the run. So every returned token is the one plain decoding would
// have produced from the same logits, the sampler has taken exactly one step per returned token,
// and at least one token is returned. The generation loop calls it on its own thread.
template <typename Token, typename SampleAt, typename IsEnd>
std::vector<Token> acceptDraft(std::span<const Token> draft, SampleAt&& sampleAt, IsEnd&& isEnd) {
    std::vector<Token> accepted;
    for (std::size_t position = 0;; ++position) {
        const Token token = sampleAt(position);
        accepted.push_back(token);
        if (isEnd(token) || position == draft.size() || token != draft[position]) {
            return accepted;
        }
    }
}

}  // namespace transcriber
