#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "speech/platform/AudioQueue.h"
#include "speech/platform/RecognitionStream.h"
#include "speech/whisper/DecodeQueue.h"
#include "speech/whisper/DecodedSegment.h"
#include "speech/whisper/UtteranceSegmenter.h"

namespace transcriber {

class DecodeCores;
class UtteranceDecoder;
class VoiceActivityDetector;
class WhisperModelSource;
class WhisperModelCache;

// Recognises one side: an audio thread takes 16 kHz float audio from the input queue, finds
// utterances with the voice activity detector and queues decode jobs; a decoder thread decodes
// them with whisper.cpp and hands the results to the handler. Silence costs nothing but the
// detector, and an idle side blocks on its queues without using the CPU.
class WhisperStream final : public RecognitionStream {
  public:
    WhisperStream(std::string language, std::shared_ptr<WhisperModelSource> models,
                  std::shared_ptr<WhisperModelCache> cache, std::shared_ptr<DecodeCores> cores,
                  UtteranceSettings utterances);
    ~WhisperStream() override;
    WhisperStream(const WhisperStream&) = delete;
    WhisperStream& operator=(const WhisperStream&) = delete;

    std::optional<AudioFormat> inputFormat() const override;
    void start(ResultHandler handler) override;
    void accept(AudioChunk audio) override;
    void finish() override;

  private:
    void readAudio();
    void decodeJobs();
    // Nothing when the decode was stopped (cancelled, or an interim superseded).
    std::optional<std::vector<DecodedSegment>> decode(const DecodeJob& job);
    void handle(const std::vector<UtteranceEvent>& events);
    // Stops both threads at once and keeps the first error, for finish().
    void fail(std::exception_ptr error);
    void stopThreads();

    const std::string language_;  // whisper's code, e.g. "de"
    std::shared_ptr<WhisperModelSource> models_;
    std::shared_ptr<WhisperModelCache> cache_;
    std::shared_ptr<DecodeCores> cores_;

    ResultHandler handler_;
    AudioQueue input_;
    std::unique_ptr<VoiceActivityDetector> detector_;
    std::unique_ptr<UtteranceDecoder> decoder_;
    DecodeQueue jobs_;
    std::atomic<bool> cancelled_{false};
    const std::atomic<bool> neverSuperseded_{false};
    std::mutex lifecycle_;  // serialises start, finish and destruction
    std::mutex failureMutex_;
    std::exception_ptr failure_;  // guarded by failureMutex_
    std::thread audioThread_;
    std::thread decoderThread_;

    // Audio thread only.
    UtteranceSegmenter segmenter_;
    std::vector<float> history_;  // the side's audio from historyStart_ on
    std::int64_t historyStart_ = 0;
    std::int64_t detected_ = 0;  // samples already given to the detector
};

}  // namespace transcriber
