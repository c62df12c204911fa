#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "speech/AudioConverter.h"
#include "speech/LevelMeter.h"
#include "speech/platform/SpeechPlatform.h"
#include "transcript/TranscriptSegment.h"
#include "transcript/TranscriptSpeaker.h"

namespace transcriber {

// Live transcription of one side of a call. Held by shared ownership (driver and reader thread);
// its results worker holds it only weakly, so releasing it drops every later result.
//
// Calling order: create, set onResult, start(), append() from one reader thread, then finish()
// once the reader has stopped, then read levels(). A lock guards only the final
// segments and the stored failure; everything else relies on that order.
class SpeakerTranscriber : public std::enable_shared_from_this<SpeakerTranscriber> {
  public:
    enum class Engine { speech, dictation };
    enum class Availability { available, needsDownload, unsupported };

    struct Resolution {
        Engine engine;
        Locale locale;  // as the platform supports it; may differ from the one asked for

        friend bool operator==(const Resolution&, const Resolution&) = default;
    };

    using ResultCallback = std::function<void(const TranscriptSegment& segment, bool final)>;
    using ProgressCallback = std::function<void(double fractionCompleted)>;

    // "de_DE", made once on first use.
    static const Locale& defaultLocale();

    // The general recogniser if it runs here and supports the locale, else dictation, else
    // nothing. Asks the platform every time.
    static std::optional<Resolution> resolve(SpeechPlatform& platform,
                                             const Locale& locale = defaultLocale());
    static Availability availability(SpeechPlatform& platform,
                                     const Locale& locale = defaultLocale());
    // Installs missing assets; throws TranscriptError::unsupportedLocale when no engine supports
    // the locale, and passes platform failures on unchanged. progress is called on a platform
    // thread with each change of the completed fraction while the installation runs.
    static void installAssets(SpeechPlatform& platform, const Locale& locale = defaultLocale(),
                              const ProgressCallback& progress = {});

    static std::shared_ptr<SpeakerTranscriber> create(std::shared_ptr<SpeechPlatform> platform,
                                                      TranscriptSpeaker speaker,
                                                      const Locale& locale, Engine engine);
    // Does not end the input or stop the results worker: the worker drops what arrives later.
    ~SpeakerTranscriber();
    SpeakerTranscriber(const SpeakerTranscriber&) = delete;
    SpeakerTranscriber& operator=(const SpeakerTranscriber&) = delete;

    TranscriptSpeaker speaker() const { return speaker_; }
    Engine engine() const { return engine_; }

    // Called on the results worker for every non-empty result, with whether it is final. Set
    // before start(); the two sides' workers may call their callbacks at the same time.
    ResultCallback onResult;

    // Throws TranscriptError::noAudioFormat when the analyzer names no input format, or the
    // platform's error when analysis cannot start.
    void start();
    // Meters and converts one chunk of mono 16-bit samples and queues it for the analyzer.
    // Never fails: a chunk that cannot be used is dropped silently. Reader thread only.
    void append(const std::int16_t* samples, std::int64_t frames, double sampleRate);
    // Ends the input, waits for the recogniser to finalize and the results worker to end, and
    // returns the final segments in the order they became final. Throws the platform's error
    // when finalization fails, or the error that ended the result sequence.
    std::vector<TranscriptSegment> finish();

    // One level per tenth of a second of this side's audio. Read after finish(), or
    // on the reader thread between two append() calls.
    const std::vector<float>& levels() const { return meter_.levels(); }

  private:
    struct Token {};

  public:
    SpeakerTranscriber(Token, std::shared_ptr<SpeechPlatform> platform, TranscriptSpeaker speaker,
                       const Locale& locale, Engine engine);

  private:
    static std::shared_ptr<SpeechModule> makeModule(SpeechPlatform& platform, Engine engine,
                                                    const Locale& locale);
    static void runResults(std::shared_ptr<SpeechModule> module,
                           std::weak_ptr<SpeakerTranscriber> owner);
    void handle(std::string_view text, AudioTimeRange range, double finalizedUpTo);
    void storeFailure(std::exception_ptr error);
    void endInput();
    void queueConverted(std::optional<AnalyzerInput> converted);

    const TranscriptSpeaker speaker_;
    const Engine engine_;
    const std::shared_ptr<SpeechPlatform> platform_;
    const std::shared_ptr<SpeechModule> module_;
    const std::unique_ptr<SpeechAnalyzer> analyzer_;
    std::optional<AudioFormat> analyzerFormat_;
    std::unique_ptr<AudioConverter> converter_;
    std::shared_ptr<AnalyzerInputStream> input_;
    std::thread resultsThread_;
    std::mutex lock_;
    std::vector<TranscriptSegment> finals_;
    LevelMeter meter_;
    std::exception_ptr failure_;
};

std::string_view toString(SpeakerTranscriber::Engine engine);
std::string_view toString(SpeakerTranscriber::Availability availability);

}  // namespace transcriber
