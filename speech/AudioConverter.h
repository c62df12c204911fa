#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "speech/platform/AudioChunk.h"
#include "speech/platform/AudioFormat.h"

struct soxr;

namespace transcriber {

// Streaming resampler (libsoxr, high quality) from mono 16-bit PCM at one rate to a recognition
// stream's format. The filter state and any held-back input carry over from chunk to chunk; flush()
// releases the held-back tail at the end of input.
class AudioConverter {
  public:
    // Nothing when no converter can be made for these rates: not finite, not positive, a source
    // more than 8 times below or 1024 times above the target, or refused by the resampler.
    static std::unique_ptr<AudioConverter> make(double sourceRate, AudioFormat target);

    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    double sourceRate() const { return sourceRate_; }

    // Converts one chunk. The result may hold no frames (the resampler is still filling up);
    // nothing when the chunk cannot be converted (its output would not fit a 32-bit frame
    // count, or the resampler reports an error).
    std::optional<AudioChunk> convert(const std::int16_t* samples, std::int64_t frames);
    // Ends the input: converts what the resampler still holds. The converter is spent afterwards.
    std::optional<AudioChunk> flush();

  private:
    AudioConverter(soxr* resampler, double sourceRate, AudioFormat target);
    std::optional<AudioChunk> process(const std::int16_t* samples, std::size_t frames,
                                      std::size_t capacity);

    soxr* resampler_;
    double sourceRate_;
    AudioFormat target_;
};

}  // namespace transcriber
