// Lifecycle of one side's recognition and the results worker.
#include "speech/SpeakerTranscriber.h"

#include <utility>

#include "speech/ResultText.h"
#include "speech/TranscriptError.h"

namespace transcriber {

std::shared_ptr<SpeakerTranscriber> SpeakerTranscriber::create(
    std::shared_ptr<SpeechPlatform> platform, TranscriptSpeaker speaker, const Locale& locale,
    Engine engine) {
    return std::make_shared<SpeakerTranscriber>(Token{}, std::move(platform), speaker, locale,
                                                engine);
}

SpeakerTranscriber::SpeakerTranscriber(Token, std::shared_ptr<SpeechPlatform> platform,
                                       TranscriptSpeaker speaker, const Locale& locale,
                                       Engine engine)
    : speaker_(speaker),
      engine_(engine),
      platform_(std::move(platform)),
      module_(makeModule(*platform_, engine, locale)),
      analyzer_(platform_->makeAnalyzer(module_)) {}

SpeakerTranscriber::~SpeakerTranscriber() {
    // The worker only holds a weak reference; it ends on its own when its sequence ends.
    if (resultsThread_.joinable()) {
        resultsThread_.detach();
    }
}

void SpeakerTranscriber::start() {
    if (resultsThread_.joinable() || analyzerFormat_) {
        throw TranscriptError(TranscriptError::alreadyRunning);
    }
    const auto format = platform_->bestAvailableAudioFormat(*module_);
    if (!format) {
        throw TranscriptError(TranscriptError::noAudioFormat);
    }
    analyzerFormat_ = format;
    auto input = std::make_shared<AnalyzerInputStream>();
    input_ = input;
    resultsThread_ = std::thread(runResults, module_, weak_from_this());
    analyzer_->start(std::move(input));
}

std::vector<TranscriptSegment> SpeakerTranscriber::finish() {
    if (!analyzerFormat_) {
        throw TranscriptError(TranscriptError::notRunning);
    }
    endInput();
    analyzer_->finalizeAndFinishThroughEndOfInput();
    if (resultsThread_.joinable()) {
        resultsThread_.join();
    }
    std::vector<TranscriptSegment> finals;
    std::exception_ptr failure;
    {
        std::lock_guard guard(lock_);
        finals = finals_;
        failure = failure_;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return finals;
}

void SpeakerTranscriber::runResults(std::shared_ptr<SpeechModule> module,
                                    std::weak_ptr<SpeakerTranscriber> owner) {
    for (;;) {
        std::optional<SpeechResult> result;
        try {
            result = module->nextResult();
        } catch (...) {
            if (auto self = owner.lock()) {
                self->storeFailure(std::current_exception());
            }
            return;
        }
        if (!result) {
            return;
        }
        if (auto self = owner.lock()) {
            self->handle(result->text, result->range, result->resultsFinalizationTime);
        }
    }
}

void SpeakerTranscriber::handle(std::string_view text, AudioTimeRange range, double finalizedUpTo) {
    std::string trimmed = trimmedResultText(text);
    if (trimmed.empty()) {
        return;
    }
    const TranscriptSegment segment{speaker_, range.start, range.end, std::move(trimmed)};
    const bool final = finalizedUpTo >= range.end;
    if (final) {
        std::lock_guard guard(lock_);
        finals_.push_back(segment);
    }
    if (onResult) {
        onResult(segment, final);
    }
}

void SpeakerTranscriber::storeFailure(std::exception_ptr error) {
    std::lock_guard guard(lock_);
    failure_ = std::move(error);
}

}  // namespace transcriber
