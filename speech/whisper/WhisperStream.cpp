#include "speech/whisper/WhisperStream.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <variant>

#include "engines/LiveDecodes.h"
#include "speech/whisper/DecodeCores.h"
#include "speech/whisper/ResultAssembly.h"
#include "speech/whisper/UtteranceDecoder.h"
#include "speech/whisper/VoiceActivityDetector.h"
#include "speech/whisper/WhisperEngineError.h"
#include "speech/whisper/WhisperModelCache.h"
#include "speech/whisper/WhisperModelSource.h"

namespace transcriber {
namespace {

constexpr double sampleRate = 16000.0;
// The detector runs on 128 ms at a time: cheap per call, and a pause or a second of new speech is
// noticed at most that late.
constexpr std::int64_t detectorBatch = 4 * VoiceActivityDetector::windowSamples;
// Audio no longer needed is dropped from the front in pieces of this size.
constexpr std::int64_t trimStep = 160000;

void appendSamples(const AudioChunk& chunk, std::vector<float>& to) {
    if (const auto* floats = std::get_if<std::vector<float>>(&chunk.samples)) {
        to.insert(to.end(), floats->begin(), floats->end());
    } else {
        for (std::int16_t sample : std::get<std::vector<std::int16_t>>(chunk.samples)) {
            to.push_back(static_cast<float>(sample) / 32768.0f);
        }
    }
}

}  // namespace

WhisperStream::WhisperStream(std::string language, std::shared_ptr<WhisperModelSource> models,
                             std::shared_ptr<WhisperModelCache> cache,
                             std::shared_ptr<DecodeCores> cores, UtteranceSettings utterances)
    : language_(std::move(language)),
      models_(std::move(models)),
      cache_(std::move(cache)),
      cores_(std::move(cores)),
      segmenter_(utterances) {}

WhisperStream::~WhisperStream() {
    std::lock_guard lock(lifecycle_);
    stopThreads();
}

std::optional<AudioFormat> WhisperStream::inputFormat() const {
    return AudioFormat{sampleRate, SampleFormat::float32};
}

void WhisperStream::start(ResultHandler handler) {
    std::lock_guard lock(lifecycle_);
    if (audioThread_.joinable()) {
        return;
    }
    const WhisperModelPaths paths = models_->paths();
    detector_ = std::make_unique<VoiceActivityDetector>(paths.voiceActivity);
    decoder_ = std::make_unique<UtteranceDecoder>(cache_->model(paths.recogniser), language_,
                                                  paths.recogniserTrainedForCutWindows);
    handler_ = std::move(handler);
    decoderThread_ = std::thread([this] { decodeJobs(); });
    audioThread_ = std::thread([this] { readAudio(); });
}

void WhisperStream::accept(AudioChunk audio) { input_.push(std::move(audio)); }

void WhisperStream::finish() {
    std::lock_guard lock(lifecycle_);
    // The audio thread closes the open utterance when the input ends, the decoder thread then
    // decodes everything queued.
    input_.finish();
    if (audioThread_.joinable()) {
        audioThread_.join();
    }
    if (decoderThread_.joinable()) {
        decoderThread_.join();
    }
    std::lock_guard failureLock(failureMutex_);
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

void WhisperStream::stopThreads() {
    cancelled_ = true;
    input_.finish();
    jobs_.cancel();
    if (audioThread_.joinable()) {
        audioThread_.join();
    }
    if (decoderThread_.joinable()) {
        decoderThread_.join();
    }
}

void WhisperStream::fail(std::exception_ptr error) {
    cancelled_ = true;
    jobs_.cancel();
    std::lock_guard lock(failureMutex_);
    if (!failure_) {
        failure_ = std::move(error);
    }
}

void WhisperStream::readAudio() {
    // However reading ends, the intake must not wait for room in a queue nobody reads any more.
    struct FinishInput {
        AudioQueue& input;
        ~FinishInput() { input.finish(); }
    } finishInput{input_};
    try {
        const auto detect = [&](std::int64_t count) {
            const auto from = history_.begin() + (detected_ - historyStart_);
            const std::vector<float> probabilities =
                detector_->speechProbabilities({from, from + count});
            detected_ += count;
            for (float probability : probabilities) {
                handle(segmenter_.push(probability));
            }
        };
        while (auto chunk = input_.next()) {
            if (cancelled_) {
                return;
            }
            appendSamples(*chunk, history_);
            while (historyStart_ + static_cast<std::int64_t>(history_.size()) - detected_ >=
                   detectorBatch) {
                detect(detectorBatch);
            }
        }
        if (cancelled_) {
            return;
        }
        const std::int64_t total = historyStart_ + static_cast<std::int64_t>(history_.size());
        if (total > detected_) {
            detect(total - detected_);
        }
        handle(segmenter_.finish(total));
        jobs_.close();
    } catch (...) {
        fail(std::current_exception());
    }
}

void WhisperStream::handle(const std::vector<UtteranceEvent>& events) {
    const std::int64_t available = historyStart_ + static_cast<std::int64_t>(history_.size());
    for (const UtteranceEvent& event : events) {
        const std::int64_t end = std::min(event.end, available);
        if (end <= event.start) {
            continue;
        }
        DecodeJob job{event.kind == UtteranceEvent::Kind::final,
                      event.start,
                      end,
                      {history_.begin() + (event.start - historyStart_),
                       history_.begin() + (end - historyStart_)},
                      event.kind != UtteranceEvent::Kind::interim};
        if (job.final) {
            jobs_.pushFinal(std::move(job));
        } else {
            jobs_.offerInterim(std::move(job), event.kind == UtteranceEvent::Kind::pauseLook);
        }
    }
    const std::int64_t unneeded =
        std::min(segmenter_.earliestNeededSample(), detected_) - historyStart_;
    if (unneeded >= trimStep) {
        history_.erase(history_.begin(), history_.begin() + unneeded);
        historyStart_ += unneeded;
    }
}

std::optional<std::vector<DecodedSegment>> WhisperStream::decode(const DecodeJob& job) {
    // A final decode is never cut short; an interim one stops once a newer job makes it stale.
    const std::atomic<bool>& superseded = job.final ? neverSuperseded_ : jobs_.interimSuperseded();
    const auto lease = cores_->acquire(cancelled_);
    if (!lease) {
        return std::nullopt;
    }
    const auto decoding = decodeWithFallback(job, std::chrono::steady_clock::now())
                              ? UtteranceDecoder::Decoding::withFallback
                              : UtteranceDecoder::Decoding::greedy;
    const LiveDecodes::Running running;
    return decoder_->decode(job.samples, decoding, lease->threads(), cancelled_, superseded);
}

void WhisperStream::decodeJobs() {
    try {
        double finalizedUpTo = 0.0;
        std::string lastFinalText;
        // The last interim decode that ran to its end: when the utterance closes on exactly its
        // stretch (the look at a pause that went on), it is the final decode, already done.
        struct Look {
            std::int64_t start = -1;
            std::int64_t end = -1;
            std::vector<DecodedSegment> segments;
        } look;
        while (auto job = jobs_.next()) {
            const bool decodedEarly =
                job->final && job->start == look.start && job->end == look.end;
            const std::optional<std::vector<DecodedSegment>> segments =
                decodedEarly ? std::optional(std::move(look.segments)) : decode(*job);
            if (cancelled_) {
                return;
            }
            if (!segments) {
                continue;
            }
            const double start = static_cast<double>(job->start) / sampleRate;
            const double end = static_cast<double>(job->end) / sampleRate;
            if (job->final) {
                for (const SpeechResult& result :
                     finalResults(*segments, start, end, lastFinalText)) {
                    handler_(result);
                }
                finalizedUpTo = end;
                look = {};
            } else {
                look = {job->start, job->end, *segments};
                if (auto result = interimResult(*segments, start, end, finalizedUpTo)) {
                    handler_(*result);
                }
            }
        }
    } catch (...) {
        fail(std::current_exception());
    }
}

}  // namespace transcriber
