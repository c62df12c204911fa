#pragma once

#include <cstdint>
#include <string>

namespace transcriber {

// Everything one request asks of the engine, defaults already resolved.
struct GenerationRequest {
    std::string systemText;
    std::string userText;
    std::string grammar;  // GBNF, root rule "root"
    int maximumResponseTokens = 0;
    double temperature = 0.0;  // 0 or less: always the likeliest token
    int topK = 0;              // 0: no top-k cut
    double topP = 1.0;         // 1: no nucleus cut
    std::uint32_t seed = 0;
    int contextLimit = 0;  // largest context in tokens
    int threads = 1;

    // Equal requests get equal answers.
    friend bool operator==(const GenerationRequest&, const GenerationRequest&) = default;
};

}  // namespace transcriber
