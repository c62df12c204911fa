#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

#include "speech/platform/AudioChunk.h"
#include "speech/platform/EndableQueue.h"

namespace transcriber {

// First-in-first-out queue from the audio intake to a recogniser, bounded by the seconds of audio
// it holds: a writer that finds the bound reached waits until the reader has taken enough, so a
// host that sends faster than recognition runs is slowed down instead of filling memory. Nothing
// is ever dropped before finish(); after it the reader still gets every queued chunk and then the
// end. A reader that stops early must finish() the queue, or its writer waits for ever. Safe to
// use from any thread.
class AudioQueue {
  public:
    // Two minutes: far more than a recogniser that keeps up on average ever falls behind during a
    // call, and only a few megabytes (at 16 kHz, float32, about 7.3 MiB).
    static constexpr double defaultLimitSeconds = 120;

    explicit AudioQueue(double limitSeconds = defaultLimitSeconds) : limitSeconds_(limitSeconds) {}

    // Queues one chunk, first waiting while the queue holds the limit or more. Ignored once the
    // queue has finished, also when it finishes during the wait.
    void push(AudioChunk chunk);
    // Ends the queue and releases a waiting writer. Either side may call it; later calls do
    // nothing.
    void finish();
    // Blocks until a chunk is available or the queue has ended and is drained; nothing then.
    std::optional<AudioChunk> next();

  private:
    const double limitSeconds_;
    EndableQueue<AudioChunk> queue_;
    std::mutex roomMutex_;
    std::condition_variable roomChanged_;
    std::size_t queuedUnits_ = 0;
    double queuedSeconds_ = 0;
    bool finished_ = false;
};

}  // namespace transcriber
