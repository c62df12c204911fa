#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

#include "speech/platform/AudioQueue.h"
#include "speech/platform/RecognitionStream.h"
#include "speech/simulated/SimulatedSide.h"

namespace transcriber {

// Reads its input queue on its own thread, at the script's pace, counts the audio and delivers
// the side's scripted results once enough audio has arrived; the rest when the input ends.
class SimulatedStream : public RecognitionStream {
  public:
    explicit SimulatedStream(std::shared_ptr<SimulatedSide> side) : side_(std::move(side)) {}
    ~SimulatedStream() override;
    SimulatedStream(const SimulatedStream&) = delete;
    SimulatedStream& operator=(const SimulatedStream&) = delete;

    std::optional<AudioFormat> inputFormat() const override { return side_->script.audioFormat; }
    void start(ResultHandler handler) override;
    void accept(AudioChunk audio) override { input_.push(std::move(audio)); }
    void finish() override;

  private:
    void feed();
    // Delivers the scripted steps in order while they are due; at the end of input all are due.
    void deliverDue(double receivedSeconds, bool endOfInput);
    // Sleeps as long as the script's pace asks for this much audio, or until cancelled.
    void takeTimeFor(double audioSeconds) const;

    const std::shared_ptr<SimulatedSide> side_;
    AudioQueue input_;
    std::thread feeder_;
    std::atomic<bool> cancelled_{false};
    std::size_t nextStep_ = 0;  // the feeder's until it has been joined
};

}  // namespace transcriber
