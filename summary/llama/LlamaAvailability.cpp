#include "summary/llama/LlamaAvailability.h"

#include <algorithm>

#include "summary/llama/DeviceEligibility.h"
#include "summary/llama/LlamaStart.h"
#include "summary/llama/LocaleSupport.h"
#include "summary/llama/ModelFileInfo.h"

namespace transcriber {

std::optional<SummaryUnavailable> llamaUnavailability(const LlamaCallState& call) {
    silenceLlamaLogs();
    if (!cpuRunsEngine()) {
        return SummaryUnavailable::deviceNotEligible;
    }
    const auto model = inspectModelFile(call.modelFile());
    if (!model) {
        return SummaryUnavailable::modelNotReady;
    }
    auto contextTokens = call.settings().contextTokens;
    if (model->contextLength > 0) {
        contextTokens =
            std::min(contextTokens,
                     static_cast<int>(std::min<std::uint64_t>(model->contextLength, 1U << 30U)));
    }
    if (physicalMemoryBytes() < requiredMemoryBytes(*model, contextTokens)) {
        return SummaryUnavailable::deviceNotEligible;
    }
    // A missing model wins over an unsupported language: the language is asked of a usable one.
    if (!modelSupportsLocale(*model, "de_DE")) {
        return SummaryUnavailable::localeNotSupported;
    }
    return std::nullopt;
}

}  // namespace transcriber
