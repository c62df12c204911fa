#include "summary/llama/LlamaLanguageModelPlatform.h"

#include "summary/llama/LlamaSystemLanguageModel.h"

namespace transcriber {

LlamaLanguageModelPlatform::LlamaLanguageModelPlatform(const std::filesystem::path& modelFile,
                                                       LlamaSettings settings)
    : engine_(std::make_shared<LlamaEngine>(modelFile, settings)) {}

std::shared_ptr<SystemLanguageModel> LlamaLanguageModelPlatform::defaultModel() {
    return std::make_shared<LlamaSystemLanguageModel>(engine_);
}

std::shared_ptr<LanguageModelPlatform> makeLlamaLanguageModelPlatform(
    const std::filesystem::path& modelFile) {
    return std::make_shared<LlamaLanguageModelPlatform>(modelFile, LlamaSettings{});
}

}  // namespace transcriber
