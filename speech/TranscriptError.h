#pragma once

#include <string_view>

#include "base/DescribedError.h"

namespace transcriber {

// The speech side's own failures, each with a fixed German description.
class TranscriptError : public DescribedError {
  public:
    enum Value {
        unsupportedLocale,
        noAudioFormat,
        notRunning,
        alreadyRunning,
        audioDeviceInactive,
    };

    explicit TranscriptError(Value value);

    Value value() const { return value_; }
    static std::string_view errorDescription(Value value);

    friend bool operator==(const TranscriptError& a, const TranscriptError& b) {
        return a.value_ == b.value_;
    }

  private:
    Value value_;
};

}  // namespace transcriber
