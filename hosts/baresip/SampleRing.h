// A single-producer single-consumer ring of mono 16-bit samples, allocated once. The producer
// is a call's audio callback (baresip's source or RTP thread): push() never blocks, locks or
// allocates, and drops what does not fit, counting it. The consumer is the call's writer
// thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace transcribe {

class SampleRing {
  public:
    explicit SampleRing(size_t capacity);

    // Producer: downmixes `frames` interleaved frames of `channels` channels to mono and
    // appends them, or drops them all when they do not fit.
    void push(const int16_t* interleaved, size_t frames, unsigned channels);

    // Consumer: moves up to `maximum` samples into `out`, returns how many.
    size_t pop(int16_t* out, size_t maximum);
    size_t readable() const;

    uint64_t droppedSamples() const { return dropped_.load(std::memory_order_relaxed); }
    size_t capacity() const { return samples_.size(); }

  private:
    std::vector<int16_t> samples_;
    std::atomic<uint64_t> written_{0};  // total samples ever pushed; only the producer stores
    std::atomic<uint64_t> read_{0};     // total samples ever popped; only the consumer stores
    std::atomic<uint64_t> dropped_{0};
};

}  // namespace transcribe
