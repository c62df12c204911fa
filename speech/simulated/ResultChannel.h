#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "speech/platform/SpeechResult.h"

namespace transcriber {

// The result sequence of one simulated module: results pushed by the simulation, pulled by the
// module's reader. It ends normally or with an error; nothing pushed after the end arrives.
class ResultChannel {
public:
    void push(SpeechResult result);
    void fail(std::string error);
    void end();

    // Blocks for the next result; nothing at a normal end; throws DescribedError(error) once at
    // an error end, nothing afterwards.
    std::optional<SpeechResult> next();
    // Blocks until the reader has taken everything including the end.
    void waitUntilReadToEnd();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<SpeechResult> pending_;
    std::optional<std::string> error_;
    bool ended_ = false;
    bool readToEnd_ = false;
};

}  // namespace transcriber
