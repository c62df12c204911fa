#pragma once

#include <chrono>
#include <string>

namespace transcriber {

// Which interface the summary server speaks.
enum class ServerApi {
    // llama.cpp's llama-server: its native /completion with the prompt as tokens, our grammar and
    // its prompt cache.
    llamaServer,
    // Any OpenAI-compatible server (vLLM, Ollama, llama-server too): /v1/chat/completions with
    // the schema as response_format.
    openAiChat,
};

// How long the tool waits for the server at most. Each bound ends the request with a German
// error; none of them can be reached while the server streams its answer at a steady pace.
struct ServerTimeouts {
    std::chrono::milliseconds connect{3000};
    // From the request sent to the first byte of the answer's body (headers do not count): the
    // server's queue and the prompt.
    std::chrono::milliseconds firstByte{300000};
    // Longest pause within an answer once it has begun: a busy server decodes many slots, each
    // token held to a grammar, between two pieces of one answer.
    std::chrono::milliseconds stall{120000};
    // The whole request, from the start.
    std::chrono::milliseconds whole{600000};
    // The health check of the capability report.
    std::chrono::milliseconds health{1000};
};

// The summary server the operator configured.
struct SummaryServerSettings {
    std::string url;  // base address, e.g. https://llm.example:8443 (no trailing path)
    ServerApi api = ServerApi::llamaServer;
    std::string model;   // the model name OpenAI-compatible servers want; may be empty
    std::string apiKey;  // sent as a bearer token when not empty
    ServerTimeouts timeouts;
};

}  // namespace transcriber
