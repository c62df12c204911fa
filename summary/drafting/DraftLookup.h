#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace transcriber {

// Drafts the next answer tokens from the text the model has already seen: a summary reuses the
// words of its transcript, so when the last few tokens also occur earlier (in the prompt or in
// the answer so far), the tokens that followed them there are a likely continuation. Tokens are
// the engine's token ids. One generation loop owns an instance and calls it from its thread.
class DraftLookup {
  public:
    // Keys are the last `longestKey` down to `shortestKey` tokens; a longer key wins.
    DraftLookup(std::size_t longestKey, std::size_t shortestKey);

    void add(std::int32_t token);
    void add(std::span<const std::int32_t> tokens);

    // Up to `count` tokens that followed the latest earlier occurrence of the longest key that
    // has one. The key is the end of everything added followed by `pending` (tokens already
    // drafted by other means); the continuation comes from the same sequence. Empty when no key
    // occurs earlier.
    std::vector<std::int32_t> draft(std::span<const std::int32_t> pending, std::size_t count) const;

  private:
    std::size_t longestKey_;
    std::size_t shortestKey_;
    std::vector<std::int32_t> seen_;
};

}  // namespace transcriber
