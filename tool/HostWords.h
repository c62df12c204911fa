#pragma once

#include <string_view>

#include "speech/SpeakerTranscriber.h"
#include "speech/platform/Recogniser.h"
#include "summary/platform/SummaryEngine.h"

namespace transcriber {

// The words hosts read in the ready, done and capability lines. They stay as they are whatever
// the engines call things, because hosts compare them.

// "speech" or "dictation".
std::string_view hostWord(Recogniser recogniser);
// "available", "needsDownload" or "unsupported".
std::string_view hostWord(SpeakerTranscriber::Availability availability);
// "available" without a reason, else "deviceNotEligible", "appleIntelligenceNotEnabled",
// "modelNotReady", "localeNotSupported" or "unknown".
std::string_view hostWord(const std::optional<SummaryUnavailable>& unavailability);

}  // namespace transcriber
