#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "speech/AudioConverter.h"
#include "speech/LevelMeter.h"
#include "speech/platform/SpeechRecognisers.h"
#include "transcript/TranscriptSegment.h"
#include "transcript/TranscriptSpeaker.h"

namespace transcriber {

// Live transcription of one side of a call over one recognition stream.
//
// Calling order: construct, set onResult, start(), append() from one reader thread, then
// finish() once the reader has stopped, then read levels(). Results arrive on the stream's
// thread; a lock guards only the final segments. Destroying the transcriber stops recognition
// at once, and no result is reported after that.
class SpeakerTranscriber {
  public:
    enum class Availability { available, needsDownload, unsupported };

    struct Resolution {
        Recogniser recogniser;
        Locale locale;  // as the platform supports it; may differ from the one asked for

        friend bool operator==(const Resolution&, const Resolution&) = default;
    };

    using ResultCallback = std::function<void(const TranscriptSegment& segment, bool final)>;

    // "de_DE", made once on first use.
    static const Locale& defaultLocale();

    // The general recogniser if it runs here and supports the locale, else dictation if it
    // does, else nothing. Asks the platform every time.
    static std::optional<Resolution> resolve(SpeechRecognisers& recognisers,
                                             const Locale& locale = defaultLocale());
    static Availability availability(SpeechRecognisers& recognisers,
                                     const Locale& locale = defaultLocale());
    // Installs the missing model files of the recogniser resolve() chooses; throws
    // TranscriptError::unsupportedLocale when no recogniser supports the locale, and passes
    // platform failures on unchanged.
    static void installAssets(SpeechRecognisers& recognisers,
                              const Locale& locale = defaultLocale());

    SpeakerTranscriber(SpeechRecognisers& recognisers, TranscriptSpeaker speaker,
                       const Locale& locale, Recogniser recogniser);
    SpeakerTranscriber(const SpeakerTranscriber&) = delete;
    SpeakerTranscriber& operator=(const SpeakerTranscriber&) = delete;

    TranscriptSpeaker speaker() const { return speaker_; }
    Recogniser recogniser() const { return recogniser_; }

    // Called on the stream's thread for every non-empty result, with whether it is final. Set
    // before start(); the two sides' streams may call their callbacks at the same time.
    ResultCallback onResult;

    // Throws TranscriptError::noAudioFormat when the stream takes no audio, or the platform's
    // error when recognition cannot start.
    void start();
    // Meters and converts one chunk of mono 16-bit samples and queues it for recognition.
    // Never fails: a chunk that cannot be used is dropped silently. Reader thread only.
    void append(const std::int16_t* samples, std::int64_t frames, double sampleRate);
    // Ends the input, waits for the results of all of it, and returns the final segments in the
    // order they became final. Throws the error recognition failed with.
    std::vector<TranscriptSegment> finish();

    // One level per tenth of a second of this side's audio. Read after finish(), or
    // on the reader thread between two append() calls.
    const std::vector<float>& levels() const { return meter_.levels(); }

  private:
    void handle(const SpeechResult& result);
    void endInput();
    void queueConverted(std::optional<AudioChunk> converted);

    const TranscriptSpeaker speaker_;
    const Recogniser recogniser_;
    std::optional<AudioFormat> inputFormat_;  // set once recognition runs
    bool inputEnded_ = false;
    std::unique_ptr<AudioConverter> converter_;
    LevelMeter meter_;
    std::mutex lock_;
    std::vector<TranscriptSegment> finals_;
    // Declared last so that it is destroyed first: no result reaches members already gone.
    const std::unique_ptr<RecognitionStream> stream_;
};

}  // namespace transcriber
