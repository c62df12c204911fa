// Lifecycle of one side's recognition and its results.
#include "speech/SpeakerTranscriber.h"

#include <utility>

#include "speech/ResultText.h"
#include "speech/TranscriptError.h"

namespace transcriber {

SpeakerTranscriber::SpeakerTranscriber(SpeechRecognisers& recognisers, TranscriptSpeaker speaker,
                                       const Locale& locale, Recogniser recogniser)
    : speaker_(speaker),
      recogniser_(recogniser),
      stream_(recognisers.openStream(recogniser, locale)) {}

void SpeakerTranscriber::start() {
    if (inputFormat_) {
        throw TranscriptError(TranscriptError::alreadyRunning);
    }
    const auto format = stream_->inputFormat();
    if (!format) {
        throw TranscriptError(TranscriptError::noAudioFormat);
    }
    stream_->start([this](const SpeechResult& result) { handle(result); });
    inputFormat_ = format;
}

std::vector<TranscriptSegment> SpeakerTranscriber::finish() {
    if (!inputFormat_) {
        throw TranscriptError(TranscriptError::notRunning);
    }
    endInput();
    stream_->finish();
    std::lock_guard guard(lock_);
    return finals_;
}

void SpeakerTranscriber::handle(const SpeechResult& result) {
    std::string trimmed = trimmedResultText(result.text);
    if (trimmed.empty()) {
        return;
    }
    const TranscriptSegment segment{speaker_, result.range.start, result.range.end,
                                    std::move(trimmed)};
    const bool final = result.resultsFinalizationTime >= result.range.end;
    if (final) {
        std::lock_guard guard(lock_);
        finals_.push_back(segment);
    }
    if (onResult) {
        onResult(segment, final);
    }
}

}  // namespace transcriber
