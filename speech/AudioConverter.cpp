#include "speech/AudioConverter.h"

#include <soxr.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace transcriber {

namespace {

// Room beyond the exact rate ratio, for the resampler's rounding and held-back samples.
constexpr double outputRoom = 64;
// Output blocks while draining the resampler's tail.
constexpr std::size_t flushBlock = 4096;

// The resampler takes very long to set up for extreme ratios (a source at 1e15 Hz does not
// finish at all), so a source may be at most this factor above the target rate.
constexpr double maximumDownsampling = 1024;
// Every output sample costs memory and recognition time, so a source far below the target would
// multiply both: 16 given for 16000 would make a thousand seconds of audio of every second. No
// real recording is this far below the target (telephony's lowest rate, 8000 Hz, is half of
// 16 kHz), so such a rate counts as unusable.
constexpr double maximumUpsampling = 8;

bool usableRate(double rate) { return std::isfinite(rate) && rate > 0; }

bool usableRatio(double sourceRate, double targetRate) {
    const double ratio = targetRate / sourceRate;
    return ratio <= maximumUpsampling && ratio >= 1 / maximumDownsampling;
}

soxr_datatype_t soxrType(SampleFormat format) {
    return format == SampleFormat::float32 ? SOXR_FLOAT32_I : SOXR_INT16_I;
}

// Runs the resampler until the input is used up and the output no longer fills up. in is null
// at the end of input, which drains the resampler.
template <typename Sample>
bool runResampler(soxr* resampler, const std::int16_t* in, std::size_t frames, std::size_t capacity,
                  std::vector<Sample>& out) {
    std::size_t used = 0;
    for (;;) {
        const std::size_t start = out.size();
        out.resize(start + capacity);
        std::size_t inputDone = 0;
        std::size_t outputDone = 0;
        const soxr_error_t error =
            soxr_process(resampler, in == nullptr ? nullptr : in + used, frames - used, &inputDone,
                         out.data() + start, capacity, &outputDone);
        out.resize(start + outputDone);
        if (error != nullptr) {
            return false;
        }
        used += inputDone;
        if (used >= frames && outputDone < capacity) {
            return true;
        }
        if (inputDone == 0 && outputDone == 0) {
            return true;
        }
    }
}

}  // namespace

std::unique_ptr<AudioConverter> AudioConverter::make(double sourceRate, AudioFormat target) {
    if (!usableRate(sourceRate) || !usableRate(target.sampleRate) ||
        !usableRatio(sourceRate, target.sampleRate)) {
        return nullptr;
    }
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, soxrType(target.sampleFormat));
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr* resampler =
        soxr_create(sourceRate, target.sampleRate, 1, &error, &io, &quality, &runtime);
    if (error != nullptr || resampler == nullptr) {
        soxr_delete(resampler);
        return nullptr;
    }
    return std::unique_ptr<AudioConverter>(new AudioConverter(resampler, sourceRate, target));
}

AudioConverter::AudioConverter(soxr* resampler, double sourceRate, AudioFormat target)
    : resampler_(resampler), sourceRate_(sourceRate), target_(target) {}

AudioConverter::~AudioConverter() { soxr_delete(resampler_); }

std::optional<AudioChunk> AudioConverter::convert(const std::int16_t* samples,
                                                  std::int64_t frames) {
    if (frames < 1) {
        return std::nullopt;
    }
    const double capacity =
        std::trunc(static_cast<double>(frames) * (target_.sampleRate / sourceRate_) + outputRoom);
    if (!(capacity <= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))) {
        return std::nullopt;
    }
    return process(samples, static_cast<std::size_t>(frames), static_cast<std::size_t>(capacity));
}

std::optional<AudioChunk> AudioConverter::flush() { return process(nullptr, 0, flushBlock); }

std::optional<AudioChunk> AudioConverter::process(const std::int16_t* samples, std::size_t frames,
                                                  std::size_t capacity) {
    AudioChunk output{target_, {}};
    bool converted = false;
    if (target_.sampleFormat == SampleFormat::float32) {
        std::vector<float> out;
        converted = runResampler(resampler_, samples, frames, capacity, out);
        output.samples = std::move(out);
    } else {
        std::vector<std::int16_t> out;
        converted = runResampler(resampler_, samples, frames, capacity, out);
        output.samples = std::move(out);
    }
    if (!converted) {
        return std::nullopt;
    }
    return output;
}

}  // namespace transcriber
