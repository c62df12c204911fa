#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>

#include "speech/platform/RecognitionStream.h"
#include "speech/simulated/SpeechScenario.h"

namespace transcriber {

// What one simulated stream has received, for checks of the audio intake.
struct ReceivedAudio {
    std::int64_t frames = 0;
    std::int64_t units = 0;                // chunks taken from the input queue
    std::int64_t unitsInOtherFormats = 0;  // chunks whose format was not the stream's
    double sumOfSquares = 0;               // of the samples at full scale 1
    bool inputEnded = false;               // the input ended and was drained
};

// One side of the simulated recognisers: its script, what its stream received, and the delivery
// of its results. Outlives the stream, so that a test can still deliver to a stream already
// closed (the result is dropped).
class SimulatedSide {
  public:
    explicit SimulatedSide(SimulatedSideScript sideScript) : script(std::move(sideScript)) {}

    // Results go to the handler from now on, until close() or a failure.
    void open(RecognitionStream::ResultHandler handler);
    // No result is delivered once it has returned.
    void close();
    // Delivers one result at a time, whoever calls; dropped unless open.
    void deliver(const SpeechResult& result);
    // Recognition failed: later results are dropped, failure() gives the error.
    void fail(const std::string& description);
    std::exception_ptr failure();

    const SimulatedSideScript script;
    std::mutex mutex;
    ReceivedAudio received;  // guarded by mutex

  private:
    std::mutex deliveryMutex_;  // guards everything below
    RecognitionStream::ResultHandler handler_;
    std::exception_ptr failure_;
};

}  // namespace transcriber
