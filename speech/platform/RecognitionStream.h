#pragma once

#include <functional>
#include <optional>

#include "speech/platform/AudioChunk.h"
#include "speech/platform/AudioFormat.h"
#include "speech/platform/SpeechResult.h"

namespace transcriber {

// Recognition of one side of a call, opened by SpeechRecognisers::openStream. The caller feeds
// audio from one thread; results come back through the handler given to start(), in order and
// one at a time: on a thread of the stream, or within finish() once that thread has ended. Failures
// are exceptions derived from DescribedError with a German description.
class RecognitionStream {
  public:
    using ResultHandler = std::function<void(const SpeechResult& result)>;

    // Stops recognition at once; no result is delivered once it has returned.
    virtual ~RecognitionStream() = default;

    // The format accept() takes, or nothing when this stream takes no audio at all. Immediate.
    virtual std::optional<AudioFormat> inputFormat() const = 0;
    // Loads what recognition needs and starts it. Throws when it cannot start; called once.
    virtual void start(ResultHandler handler) = 0;
    // Queues audio in inputFormat(). Waits while the stream holds two minutes of audio not yet
    // recognised, so that a host sending faster than recognition runs is slowed down; ignored
    // once recognition has stopped.
    virtual void accept(AudioChunk audio) = 0;
    // Ends the input and returns once the results of all of it have been delivered. Throws the
    // error recognition failed with, whenever that happened.
    virtual void finish() = 0;
};

}  // namespace transcriber
