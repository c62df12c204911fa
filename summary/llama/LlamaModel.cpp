#include "summary/llama/LlamaModel.h"

#include "chat.h"
#include "common.h"
#include "engines/LiveDecodes.h"
#include "summary/llama/ChatPrompt.h"
#include "summary/llama/LlamaEngineError.h"

namespace transcriber {

void ChatTemplatesDeleter::operator()(common_chat_templates* templates) const {
    common_chat_templates_free(templates);
}

LlamaModel::LlamaModel(const std::filesystem::path& file, const std::atomic<bool>* abandon)
    : model_(nullptr) {
    auto params = llama_model_default_params();
    if (abandon != nullptr) {
        // Called between two tensors: a load in the background gives way to live recognition.
        params.progress_callback = [](float, void* flag) {
            const auto& abandoned = *static_cast<const std::atomic<bool>*>(flag);
            LiveDecodes::waitWhileAnyRuns(abandoned);
            return !abandoned.load();
        };
        params.progress_callback_user_data = const_cast<std::atomic<bool>*>(abandon);
    }
    params.n_gpu_layers = 0;
    // Mapped, not copied: pages the engine does not repack stay shared with the page cache.
    params.load_mode = LLAMA_LOAD_MODE_MMAP;
    model_ = llama_model_load_from_file(file.c_str(), params);
    if (model_ == nullptr) {
        throw LlamaEngineError::modelNotLoadable();
    }
    try {
        templates_.reset(common_chat_templates_init(model_, "").release());
    } catch (const std::exception&) {
        llama_model_free(model_);
        throw LlamaEngineError::modelNotLoadable();
    }
}

LlamaModel::~LlamaModel() {
    templates_.reset();
    llama_model_free(model_);
}

PromptTokens LlamaModel::promptTokens(const std::string& systemText,
                                      const std::string& userText) const {
    const bool addsBos = llama_vocab_get_add_bos(vocab());
    ChatPrompt prompt;
    try {
        prompt = renderChatPrompt(templates_.get(), addsBos, systemText, userText);
    } catch (const std::exception&) {
        throw LlamaEngineError::engineFailure();
    }
    PromptTokens result;
    result.tokens = common_tokenize(vocab(), prompt.opening, true, true);
    if (!prompt.split) {
        return result;
    }
    result.sharedTokens = result.tokens.size();
    const auto user = common_tokenize(vocab(), prompt.userText, false, false);
    const auto closing = common_tokenize(vocab(), prompt.closing, false, true);
    result.tokens.insert(result.tokens.end(), user.begin(), user.end());
    result.userEnd = result.tokens.size();
    result.tokens.insert(result.tokens.end(), closing.begin(), closing.end());
    return result;
}

std::string LlamaModel::piece(llama_token token) const {
    return common_token_to_piece(vocab(), token, false);
}

}  // namespace transcriber
