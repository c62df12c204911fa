#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "llama.h"
#include "summary/llama/OpeningStore.h"

namespace transcriber {

// Evaluated prompt beginnings of this platform's requests, kept as the key-value state of their
// tokens, so that a later request whose prompt begins with the same tokens restores them into its
// own fresh context instead of evaluating them again. Working ahead during the call keeps the
// beginnings of the prompts the summary will send; a request keeps the instruction opening.
//
// Reuse is exact: a kept state serves only the tokens it shares with the request from the first
// one on, and only up to a resume point, so that every token is evaluated in the same batch as
// without reuse and the answer does not change by a bit. The kept states together stay below a
// byte limit; the least recently used go first. Once it knows the model's identity, the cache
// also stores the instruction opening of a prompt (OpeningStore), for later calls, and looks there
// for an opening that it does not hold itself.
//
// Any thread; a lock guards the kept states. Restoring copies from a shared state, so a state that
// is dropped meanwhile stays valid for a restore already under way.
class PromptCache {
  public:
    explicit PromptCache(std::size_t byteLimit, OpeningStore openings = {});

    // What states of the loaded model depend on besides their tokens (openingIdentity()); until
    // it is given, or when it is empty, no opening is stored or looked up.
    void identifyModel(std::string identity);

    // The largest resume point at or below `position` of a prompt whose first `sharedTokens` are
    // its opening: a point where evaluation may stop and go on later with the same batches.
    static std::size_t resumePoint(std::size_t position, std::size_t sharedTokens);
    // The first resume point after `position`.
    static std::size_t nextResumePoint(std::size_t position, std::size_t sharedTokens);

    // The kept state that serves the most of `tokens`, up to `limit` of them, in a context of
    // `capacity` tokens, and how many tokens it serves (0 and no state when none does).
    struct Match {
        std::shared_ptr<const std::vector<std::uint8_t>> state;
        std::size_t tokens = 0;
    };
    Match find(const std::vector<llama_token>& tokens, std::size_t sharedTokens, std::size_t limit,
               std::size_t capacity);

    // Keeps a state of exactly `tokens`. States that hold only a beginning of them go, since this
    // one serves whatever they served. A state larger than the limit is not kept.
    void keep(std::vector<llama_token> tokens, std::vector<std::uint8_t> state);

    // Bytes of all kept states.
    std::size_t bytes() const;

    // Restores the best match for `tokens` (up to `limit`) into the fresh context `context`
    // (sequence 0) and drops what it holds beyond the match; returns the number of tokens restored
    // (0 when nothing was). A stored opening counts as kept.
    std::size_t restore(llama_context* context, const std::vector<llama_token>& tokens,
                        std::size_t sharedTokens, std::size_t limit);

    // Keeps the state of sequence 0 of `context`, which has evaluated exactly tokens[0, count).
    void keep(llama_context* context, const std::vector<llama_token>& tokens, std::size_t count);
    // The same for a context that has evaluated exactly the opening, tokens[0, sharedTokens),
    // which is stored for later calls too.
    void keepOpening(llama_context* context, const std::vector<llama_token>& tokens,
                     std::size_t sharedTokens);

  private:
    // The identity of states of `context`'s evaluations, empty when openings are not stored.
    std::string storedIdentity(llama_context* context) const;
    // Keeps the stored opening of `tokens`, if there is one.
    void loadOpening(llama_context* context, const std::vector<llama_token>& tokens,
                     std::size_t sharedTokens);

    struct Entry {
        std::vector<llama_token> tokens;
        std::shared_ptr<const std::vector<std::uint8_t>> state;
        std::uint64_t lastUse = 0;
    };

    mutable std::mutex mutex_;
    const std::size_t byteLimit_;
    const OpeningStore openings_;
    std::string modelIdentity_;
    std::vector<Entry> entries_;
    std::uint64_t uses_ = 0;
};

}  // namespace transcriber
