#include "summary/CallSummarizer.h"

namespace transcriber {

namespace {

std::string reasonText(SystemLanguageModel::UnavailableReason reason) {
    switch (reason) {
        case SystemLanguageModel::UnavailableReason::deviceNotEligible:
            return "deviceNotEligible";
        case SystemLanguageModel::UnavailableReason::appleIntelligenceNotEnabled:
            return "appleIntelligenceNotEnabled";
        case SystemLanguageModel::UnavailableReason::modelNotReady:
            return "modelNotReady";
        case SystemLanguageModel::UnavailableReason::other:
            break;
    }
    return "unknown";
}

}  // namespace

CallSummarizer::Availability CallSummarizer::availability(LanguageModelPlatform& platform) {
    const auto model = platform.defaultModel();
    if (!model) {
        return Availability::unavailable("modelNotReady");
    }
    // A missing model wins over an unsupported language: the locale is asked only of a usable one.
    const auto modelAvailability = model->availability();
    if (const auto& reason = modelAvailability.unavailableReason()) {
        return Availability::unavailable(reasonText(*reason));
    }
    return model->supportsLocale("de_DE") ? Availability::available()
                                          : Availability::unavailable("localeNotSupported");
}

}  // namespace transcriber
