#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "speech/platform/SpeechAnalyzer.h"
#include "speech/whisper/DecodeQueue.h"
#include "speech/whisper/DecodedSegment.h"
#include "speech/whisper/UtteranceSegmenter.h"

namespace transcriber {

class DecodeCores;
class UtteranceDecoder;
class VoiceActivityDetector;
class WhisperModelSource;
class WhisperModelCache;
class WhisperSpeechModule;

// Runs one side: an audio thread reads the input stream, finds utterances with the voice
// activity detector and queues decode jobs; a decoder thread decodes them with whisper.cpp and
// puts the results into the module's result sequence. Silence costs nothing but the detector,
// and an idle side blocks on its queues without using the CPU.
class WhisperAnalyzer final : public SpeechAnalyzer {
  public:
    WhisperAnalyzer(std::shared_ptr<WhisperSpeechModule> module,
                    std::shared_ptr<WhisperModelSource> models,
                    std::shared_ptr<WhisperModelCache> cache, std::shared_ptr<DecodeCores> cores,
                    UtteranceSettings utterances);
    ~WhisperAnalyzer() override;

    void start(std::shared_ptr<AnalyzerInputStream> input) override;
    void finalizeAndFinishThroughEndOfInput() override;
    void cancelAndFinishNow() override;

  private:
    void readAudio();
    void decodeJobs();
    // Nothing when the decode was stopped (cancelled, or an interim superseded).
    std::optional<std::vector<DecodedSegment>> decode(const DecodeJob& job);
    void handle(const std::vector<UtteranceEvent>& events);
    void stopThreads();

    std::shared_ptr<WhisperSpeechModule> module_;
    std::shared_ptr<WhisperModelSource> models_;
    std::shared_ptr<WhisperModelCache> cache_;
    std::shared_ptr<DecodeCores> cores_;

    std::shared_ptr<AnalyzerInputStream> input_;
    std::unique_ptr<VoiceActivityDetector> detector_;
    std::unique_ptr<UtteranceDecoder> decoder_;
    DecodeQueue jobs_;
    std::atomic<bool> cancelled_{false};
    const std::atomic<bool> neverSuperseded_{false};
    std::mutex lifecycle_;  // serialises finalize, cancel and destruction
    std::thread audioThread_;
    std::thread decoderThread_;

    // Audio thread only.
    UtteranceSegmenter segmenter_;
    std::vector<float> history_;  // the side's audio from historyStart_ on
    std::int64_t historyStart_ = 0;
    std::int64_t detected_ = 0;  // samples already given to the detector
};

}  // namespace transcriber
