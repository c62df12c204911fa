/*
 * Hands samples from one thread to another without a lock: both counters only grow, and their
 * difference is the fill level. Each side copies first and then releases its own counter, which
 * the other acquires before it touches those slots.
 */
#include "hosts/baresip/SampleRing.h"

#include <algorithm>

namespace transcribe {

SampleRing::SampleRing(size_t capacity) : samples_(capacity) {}

void SampleRing::push(const int16_t* interleaved, size_t frames, unsigned channels) {
    const uint64_t written = written_.load(std::memory_order_relaxed);
    const uint64_t read = read_.load(std::memory_order_acquire);
    // All or nothing: 160 frames with 100 free slots count as 160 dropped.
    if (channels == 0 || samples_.size() - (written - read) < frames) {
        dropped_.fetch_add(frames, std::memory_order_relaxed);
        return;
    }
    for (size_t frame = 0; frame < frames; ++frame) {
        // Summed in 32 bits: 30000 and 20000 exceed 16 bits together, but average to 25000.
        int32_t sum = 0;
        for (unsigned channel = 0; channel < channels; ++channel) {
            sum += interleaved[frame * channels + channel];
        }
        samples_[(written + frame) % samples_.size()] =
            static_cast<int16_t>(sum / static_cast<int32_t>(channels));
    }
    written_.store(written + frames, std::memory_order_release);
}

size_t SampleRing::pop(int16_t* out, size_t maximum) {
    const uint64_t read = read_.load(std::memory_order_relaxed);
    const uint64_t written = written_.load(std::memory_order_acquire);
    const size_t count = static_cast<size_t>(std::min<uint64_t>(written - read, maximum));
    for (size_t i = 0; i < count; ++i) {
        out[i] = samples_[(read + i) % samples_.size()];
    }
    // Only now may the producer overwrite these slots.
    read_.store(read + count, std::memory_order_release);
    return count;
}

size_t SampleRing::readable() const {
    return static_cast<size_t>(written_.load(std::memory_order_acquire) -
                               read_.load(std::memory_order_relaxed));
}

}  // namespace transcribe
