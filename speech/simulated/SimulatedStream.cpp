#include "speech/simulated/SimulatedStream.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <variant>

#include "base/DescribedError.h"

namespace transcriber {

namespace {

double sumOfSquares(const AudioChunk& chunk) {
    double sum = 0;
    if (const auto* floats = std::get_if<std::vector<float>>(&chunk.samples)) {
        for (const float sample : *floats) {
            sum += static_cast<double>(sample) * sample;
        }
    } else {
        for (const std::int16_t sample : std::get<std::vector<std::int16_t>>(chunk.samples)) {
            const double value = sample / 32768.0;
            sum += value * value;
        }
    }
    return sum;
}

}  // namespace

SimulatedStream::~SimulatedStream() {
    cancelled_ = true;
    input_.finish();
    if (feeder_.joinable()) {
        feeder_.join();
    }
    side_->close();
}

void SimulatedStream::start(ResultHandler handler) {
    if (side_->script.startError) {
        throw DescribedError(*side_->script.startError);
    }
    side_->open(std::move(handler));
    feeder_ = std::thread([this] { feed(); });
}

void SimulatedStream::finish() {
    input_.finish();
    if (feeder_.joinable()) {
        feeder_.join();
    }
    if (side_->script.finalizeError) {
        throw DescribedError(*side_->script.finalizeError);
    }
    deliverDue(0, true);
    if (const auto failure = side_->failure()) {
        std::rethrow_exception(failure);
    }
}

void SimulatedStream::feed() {
    const AudioFormat expected =
        side_->script.audioFormat.value_or(AudioFormat{16000, SampleFormat::float32});
    while (auto input = input_.next()) {
        if (cancelled_) {
            return;
        }
        double seconds = 0;
        {
            std::lock_guard lock(side_->mutex);
            ReceivedAudio& received = side_->received;
            received.frames += static_cast<std::int64_t>(input->frameCount());
            received.units += 1;
            received.unitsInOtherFormats += input->format == expected ? 0 : 1;
            received.sumOfSquares += sumOfSquares(*input);
            seconds = static_cast<double>(received.frames) / expected.sampleRate;
        }
        deliverDue(seconds, false);
        takeTimeFor(static_cast<double>(input->frameCount()) / expected.sampleRate);
    }
    std::lock_guard lock(side_->mutex);
    side_->received.inputEnded = true;
}

void SimulatedStream::takeTimeFor(double audioSeconds) const {
    using Clock = std::chrono::steady_clock;
    const auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(audioSeconds * side_->script.pace));
    // In short steps, so that cancelling is not held up by a long unit.
    const Clock::duration step = std::chrono::milliseconds(5);
    for (auto now = Clock::now(); !cancelled_ && now < until; now = Clock::now()) {
        std::this_thread::sleep_for(std::min(until - now, step));
    }
}

void SimulatedStream::deliverDue(double receivedSeconds, bool endOfInput) {
    const auto& steps = side_->script.results;
    while (nextStep_ < steps.size()) {
        const SimulatedResultStep& step = steps[nextStep_];
        const bool due = endOfInput || (step.afterAudio && *step.afterAudio <= receivedSeconds);
        if (!due) {
            return;
        }
        ++nextStep_;
        if (const auto* result = std::get_if<SpeechResult>(&step.event)) {
            side_->deliver(*result);
        } else {
            side_->fail(std::get<std::string>(step.event));
            nextStep_ = steps.size();
        }
    }
}

}  // namespace transcriber
