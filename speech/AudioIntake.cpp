// Audio from the reader thread: level metering, conversion to the stream's format, queueing.
#include <utility>

#include "speech/SpeakerTranscriber.h"

namespace transcriber {

void SpeakerTranscriber::append(const std::int16_t* samples, std::int64_t frames,
                                double sampleRate) {
    if (frames < 1 || !inputFormat_ || inputEnded_) {
        return;
    }
    // A rate without a usable bucket length (not finite, or too large) leaves levels and the
    // queue untouched; such a rate could not be converted either.
    if (!meter_.setRate(sampleRate)) {
        return;
    }
    meter_.add(samples, frames);

    if (converter_ && converter_->sourceRate() != sampleRate) {
        // The rate changed: the old stream ends here, so its held-back tail goes out first.
        queueConverted(converter_->flush());
        converter_.reset();
    }
    if (!converter_) {
        converter_ = AudioConverter::make(sampleRate, *inputFormat_);
        if (!converter_) {
            return;
        }
    }
    queueConverted(converter_->convert(samples, frames));
}

void SpeakerTranscriber::endInput() {
    if (inputEnded_) {
        return;
    }
    if (converter_) {
        queueConverted(converter_->flush());
        converter_.reset();
    }
    inputEnded_ = true;
}

void SpeakerTranscriber::queueConverted(std::optional<AudioChunk> converted) {
    if (converted && converted->frameCount() > 0) {
        stream_->accept(std::move(*converted));
    }
}

}  // namespace transcriber
