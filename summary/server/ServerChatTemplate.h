#pragma once

#include <memory>
#include <string>

#include "summary/llama/ChatPrompt.h"

namespace transcriber {

// The chat template of the model a llama-server serves, as the server reports it, rendered here
// exactly as the local engine renders the model's own template: same messages, thinking off, the
// begin-of-text token left to the tokenizer when it adds one. Immutable; any thread.
class ServerChatTemplate {
  public:
    // `source` is the Jinja template, `bos` and `eos` the texts of those tokens. Throws
    // SummaryServerError::invalidAnswer when the template cannot be read.
    ServerChatTemplate(const std::string& source, const std::string& bos, const std::string& eos,
                       bool tokenizerAddsBos);

    // Throws SummaryServerError::invalidAnswer when the template fails to render.
    ChatPrompt render(const std::string& systemText, const std::string& userText) const;

  private:
    std::shared_ptr<const common_chat_templates> templates_;
    bool tokenizerAddsBos_;
};

}  // namespace transcriber
