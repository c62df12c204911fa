#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>

#include "speech/platform/SpeechResult.h"

namespace transcriber {

// A module's result sequence: the recogniser puts results in, the transcriber's results worker
// takes them out in order. It ends normally or with an error, once; whatever comes after the end
// is ignored.
class ResultChannel {
public:
    void put(SpeechResult result);
    void end();
    void fail(std::exception_ptr error);
    // Blocks for the next result; nothing once ended; rethrows the error it ended with, once.
    std::optional<SpeechResult> next();
    // Blocks until the reader has taken everything, the end included.
    void waitUntilReadToEnd();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<SpeechResult> results_;
    bool ended_ = false;
    bool readToEnd_ = false;
    std::exception_ptr error_;
};

}  // namespace transcriber
