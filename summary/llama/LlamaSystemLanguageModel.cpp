#include "summary/llama/LlamaSystemLanguageModel.h"

#include <algorithm>
#include <utility>

#include "summary/llama/DeviceEligibility.h"
#include "summary/llama/LlamaLanguageModelSession.h"
#include "summary/llama/LocaleSupport.h"
#include "summary/llama/ModelFileInfo.h"

namespace transcriber {

LlamaSystemLanguageModel::LlamaSystemLanguageModel(std::shared_ptr<LlamaEngine> engine)
    : engine_(std::move(engine)) {}

SystemLanguageModel::Availability LlamaSystemLanguageModel::availability() const {
    silenceLlamaLogs();
    if (!cpuRunsEngine()) {
        return Availability::unavailable(UnavailableReason::deviceNotEligible);
    }
    const auto model = inspectModelFile(engine_->modelFile());
    if (!model) {
        return Availability::unavailable(UnavailableReason::modelNotReady);
    }
    auto contextTokens = engine_->settings().contextTokens;
    if (model->contextLength > 0) {
        contextTokens =
            std::min(contextTokens,
                     static_cast<int>(std::min<std::uint64_t>(model->contextLength, 1U << 30U)));
    }
    if (physicalMemoryBytes() < requiredMemoryBytes(*model, contextTokens)) {
        return Availability::unavailable(UnavailableReason::deviceNotEligible);
    }
    return Availability::available();
}

bool LlamaSystemLanguageModel::supportsLocale(const std::string& localeIdentifier) const {
    silenceLlamaLogs();
    const auto model = inspectModelFile(engine_->modelFile());
    return model && modelSupportsLocale(*model, localeIdentifier);
}

std::unique_ptr<LanguageModelSession> LlamaSystemLanguageModel::makeSession(
    const std::string& instructions) {
    // The call has ended: from here on the engine serves the summary's requests alone.
    engine_->endWorkingAhead();
    return std::make_unique<LlamaLanguageModelSession>(engine_, engine_->model(), instructions);
}

}  // namespace transcriber
