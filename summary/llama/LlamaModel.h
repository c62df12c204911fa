#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "llama.h"

struct common_chat_templates;

namespace transcriber {

struct ChatTemplatesDeleter {
    void operator()(common_chat_templates* templates) const;
};

// A request's prompt as tokens; the first `sharedTokens` of them are the same for every request
// with the same system text and carry none of the user text, the user text's end before
// `userEnd`. Without a template that can be split both are 0.
struct PromptTokens {
    std::vector<llama_token> tokens;
    std::size_t sharedTokens = 0;
    std::size_t userEnd = 0;
};

// A GGUF model loaded into memory (memory-mapped) with its vocabulary and chat template. Read
// only after loading, so requests may share it.
class LlamaModel {
  public:
    // Throws LlamaEngineError::modelNotLoadable, also when `abandon` is set during the load. A
    // load given `abandon` runs in the background: between two tensors it waits while live
    // recognition decodes (LiveDecodes).
    explicit LlamaModel(const std::filesystem::path& file,
                        const std::atomic<bool>* abandon = nullptr);
    ~LlamaModel();
    LlamaModel(const LlamaModel&) = delete;
    LlamaModel& operator=(const LlamaModel&) = delete;

    llama_model* model() const { return model_; }
    const llama_vocab* vocab() const { return llama_model_get_vocab(model_); }
    // Tokens the model was trained to attend to.
    int trainedContext() const { return llama_model_n_ctx_train(model_); }

    // The system text and the user text through the chat template, as tokens. The template's
    // markup may name special tokens; the user text may not (it is read as plain text).
    // Throws LlamaEngineError::engineFailure when the template fails.
    PromptTokens promptTokens(const std::string& systemText, const std::string& userText) const;

    // The text of generated tokens (special tokens left out).
    std::string piece(llama_token token) const;

  private:
    llama_model* model_;
    std::unique_ptr<common_chat_templates, ChatTemplatesDeleter> templates_;
};

}  // namespace transcriber
