#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "summary/llama/GenerationRequest.h"
#include "summary/llama/LlamaSettings.h"
#include "summary/platform/SummaryEngine.h"
#include "summary/server/ServerChatTemplate.h"
#include "summary/server/ServerExchange.h"
#include "summary/server/SummaryServerSettings.h"

namespace transcriber {

class ServerWorkAhead;

// The summary engine over a server the operator runs: the same requests as the local llama.cpp
// engine (instructions and schema description as the system message, the prompt as the user
// message, the same sampling and bounds), sent over HTTP(S). Only the requests' texts leave the
// machine.
//
// With llama-server the prompt is rendered here by the model's chat template (read once from the
// server) and sent as the very tokens the local engine would evaluate, held to the schema's
// grammar, with the server's prompt cache on. With an OpenAI-compatible server the two messages
// go to /v1/chat/completions with the bounded JSON schema as response_format. Either way the
// answer is checked against the schema here before it counts.
//
// Who calls what: as SummaryEngine says; working ahead (llama-server only) runs on a thread of
// its own.
class ServerSummaryEngine : public SummaryEngine {
  public:
    // `sampling` supplies the sampling, the seed and the bounds on answers; its thread, cache and
    // context settings are the server's business and not used.
    ServerSummaryEngine(SummaryServerSettings server, LlamaSettings sampling);
    ~ServerSummaryEngine() override;

    // A configured server counts as available: whether it answers shows when the summary asks
    // it, and a failure then is the summary's failure with its German reason.
    std::optional<SummaryUnavailable> unavailability() override { return std::nullopt; }
    // A health check bounded by the settings' `health` timeout: modelNotReady when the server
    // does not answer it in time with success.
    std::optional<SummaryUnavailable> checkedUnavailability() override;

    // Throws SummaryServerError for every failure of the server or its answer, LlamaEngineError
    // when the settings leave no room for an answer.
    GeneratedContent respond(const SummaryRequest& request) override;

    // Working ahead: with llama-server the expected prompts' known beginnings are sent as
    // requests for zero tokens, so that the server's prompt cache holds them when the summary
    // comes; with other servers nothing is done ahead.
    void prepare(std::vector<SummaryRequest> expected) override;
    void endPreparation() override;

    // How many prompt tokens llama-server took from its cache for the last request that went to
    // its /completion (made ahead or real); for tests and benchmarks.
    std::optional<std::size_t> lastReusedPromptTokens() const;

    // The tokens sent to llama-server for the request; when incomplete, those of its known
    // beginning that a longer prompt keeps: the user text up to its last line break, without the
    // template's closing. For working ahead and tests.
    std::vector<std::int32_t> promptTokens(const SummaryRequest& request);

  private:
    // One JSON answer of the server, for the small requests (/props, /tokenize, /health).
    nlohmann::json fetchJson(const std::string& path, const std::string& body,
                             const ServerTimeouts& timeouts,
                             const std::atomic<bool>* abandon = nullptr) const;
    std::vector<std::int32_t> tokenize(const std::string& text, bool addSpecial,
                                       bool parseSpecial) const;
    std::shared_ptr<const ServerChatTemplate> chatTemplate();
    std::vector<std::int32_t> promptTokens(const GenerationRequest& request, bool complete);
    std::string completeWithLlamaServer(const GenerationRequest& request);
    std::string completeWithChat(const GenerationRequest& request, const SummaryRequest& summary);

    // Sends the prompt's tokens for zero answer tokens, so that the server caches them; given up
    // as soon as `abandon` is set.
    void warmPrompt(const std::vector<std::int32_t>& tokens, const std::atomic<bool>& abandon);

    const SummaryServerSettings server_;
    const LlamaSettings sampling_;
    std::mutex templateMutex_;
    std::shared_ptr<const ServerChatTemplate> template_;  // read once; guarded by templateMutex_
    std::atomic<long long> lastReusedPromptTokens_ = -1;  // -1: none yet
    std::unique_ptr<ServerWorkAhead> workAhead_;          // none unless llama-server and wanted
};

// The engine the tool uses for a configured server: the local engine's default sampling and
// bounds, working ahead as `workAhead` says.
std::shared_ptr<SummaryEngine> makeServerSummaryEngine(SummaryServerSettings server,
                                                       bool workAhead = true);

}  // namespace transcriber
