#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace transcriber {

// The settings of the llama.cpp engine: how every request samples, and the bounds the engine holds
// every answer to. The values are chosen for short, factual German summaries;
// docs/language-model.md explains them.
struct LlamaSettings {
    // Largest context (prompt and answer) of one request, in tokens; also capped by what the
    // model was trained for.
    int contextTokens = 8192;
    // Default cap of the answer, in tokens.
    int maximumResponseTokens = 1024;
    // Default sampling: a low temperature over the likeliest tokens, with a fixed seed so that
    // the same call always gets the same summary.
    double temperature = 0.3;
    int topK = 20;
    double topP = 0.8;
    std::uint64_t seed = 20240611;
    // Bounds the grammar puts on every answer, whatever the schema says: the longest text value
    // (in characters) and the longest list (in entries). Without them a weak model may write one
    // string until the token cap.
    int longestText = 300;
    int longestList = 8;
    // Worker threads; 0 means one per physical core.
    int threads = 0;
    // Largest size of the key-value states of prompt beginnings kept for later requests: about
    // 2,000 tokens of a Qwen3-4B prompt take 290 MB, so two sections of a long call and the
    // beginning of the next fit.
    std::size_t promptCacheBytes = std::size_t{768} << 20U;
    // Where evaluated instruction openings are kept for later calls (OpeningStore); empty: nowhere.
    std::filesystem::path openingDirectory;
    // Whether the platform prepares the summary's requests while the call runs.
    bool workAhead = true;
    // Whether working ahead runs at the lowest CPU priority, so that it never delays live
    // recognition. Off only for tests on a machine too busy to give idle threads any time.
    bool workAheadAtIdlePriority = true;
};

}  // namespace transcriber
