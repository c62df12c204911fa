#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace transcriber {

// Gathers the text of one streamed (or whole) answer from its events, per interface. text()
// returns it once the answer has ended properly; an answer the server stopped at its token limit
// throws SummaryServerError::answerCutOff, one that never ended or does not have the interface's
// shape throws SummaryServerError::invalidAnswer.

// llama-server's /completion: {"content":…,"stop":false}… then {"stop":true,"stop_type":…}.
class CompletionAnswer {
  public:
    void add(const nlohmann::json& event);
    std::string text() const;
    // How many prompt tokens the server took from its cache, as its last event says.
    std::optional<std::size_t> reusedPromptTokens() const { return reusedPromptTokens_; }

  private:
    std::string text_;
    std::optional<std::size_t> reusedPromptTokens_;
    bool stopped_ = false;
    bool cutOff_ = false;
};

// OpenAI's /v1/chat/completions: chunks {"choices":[{"delta":{"content":…},"finish_reason":…}]},
// or one whole answer {"choices":[{"message":{"content":…},"finish_reason":…}]}.
class ChatAnswer {
  public:
    void add(const nlohmann::json& event);
    std::string text() const;

  private:
    std::string text_;
    bool finished_ = false;
    bool cutOff_ = false;
};

}  // namespace transcriber
