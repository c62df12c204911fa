#include "summary/CallSummarizer.h"

namespace transcriber {

namespace {

// The reasons as hosts read them.
std::string reasonText(SummaryUnavailable reason) {
    switch (reason) {
        case SummaryUnavailable::deviceNotEligible:
            return "deviceNotEligible";
        case SummaryUnavailable::notEnabled:
            return "appleIntelligenceNotEnabled";
        case SummaryUnavailable::modelNotReady:
            return "modelNotReady";
        case SummaryUnavailable::localeNotSupported:
            return "localeNotSupported";
        case SummaryUnavailable::other:
            break;
    }
    return "unknown";
}

}  // namespace

CallSummarizer::Availability CallSummarizer::availability(SummaryEngine& engine) {
    const auto reason = engine.unavailability();
    return reason ? Availability::unavailable(reasonText(*reason)) : Availability::available();
}

CallSummarizer::Availability CallSummarizer::checkedAvailability(SummaryEngine& engine) {
    const auto reason = engine.checkedUnavailability();
    return reason ? Availability::unavailable(reasonText(*reason)) : Availability::available();
}

}  // namespace transcriber
