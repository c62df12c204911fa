#include "summary/llama/LlamaLanguageModelPlatform.h"

#include "models/UserDirectories.h"
#include "summary/llama/LlamaSystemLanguageModel.h"
#include "summary/llama/RequestResolution.h"

namespace transcriber {

LlamaLanguageModelPlatform::LlamaLanguageModelPlatform(const std::filesystem::path& modelFile,
                                                       LlamaSettings settings)
    : engine_(std::make_shared<LlamaEngine>(modelFile, settings)),
      workAhead_(settings.workAhead ? std::make_unique<LlamaWorkAhead>(engine_) : nullptr) {}

std::shared_ptr<SystemLanguageModel> LlamaLanguageModelPlatform::defaultModel() {
    return std::make_shared<LlamaSystemLanguageModel>(engine_);
}

void LlamaLanguageModelPlatform::expect(std::vector<ExpectedRequest> requests) {
    if (workAhead_) {
        workAhead_->expect(std::move(requests));
    }
}

std::optional<GeneratedContent> LlamaLanguageModelPlatform::answerMadeAhead(
    const ExpectedRequest& request) const {
    // Without working ahead there is nothing to look up: the driver's threads skip resolving.
    if (!workAhead_ || !request.complete) {
        return std::nullopt;
    }
    const auto answer = engine_->answerAhead(
        resolveRequest(engine_->settings(), request.instructions, request.prompt, request.schema,
                       request.includeSchemaInPrompt, request.options));
    if (!answer) {
        return std::nullopt;
    }
    return answerContent(*answer);
}

std::shared_ptr<LanguageModelPlatform> makeLlamaLanguageModelPlatform(
    const std::filesystem::path& modelFile, bool workAhead) {
    LlamaSettings settings;
    settings.workAhead = workAhead;
    settings.openingDirectory = toolCacheDirectory() / "openings";
    return std::make_shared<LlamaLanguageModelPlatform>(modelFile, settings);
}

}  // namespace transcriber
