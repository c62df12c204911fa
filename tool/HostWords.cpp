#include "tool/HostWords.h"

namespace transcriber {

std::string_view hostWord(Recogniser recogniser) {
    return recogniser == Recogniser::general ? "speech" : "dictation";
}

std::string_view hostWord(SpeakerTranscriber::Availability availability) {
    switch (availability) {
        case SpeakerTranscriber::Availability::available:
            return "available";
        case SpeakerTranscriber::Availability::needsDownload:
            return "needsDownload";
        case SpeakerTranscriber::Availability::unsupported:
            break;
    }
    return "unsupported";
}

std::string_view hostWord(const std::optional<SummaryUnavailable>& unavailability) {
    if (!unavailability) {
        return "available";
    }
    switch (*unavailability) {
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

}  // namespace transcriber
