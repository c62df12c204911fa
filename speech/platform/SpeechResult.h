#pragma once

#include <string>

namespace transcriber {

// A stretch of a side's audio in seconds since the first sample of its stream.
struct AudioTimeRange {
    double start;
    double end;

    friend bool operator==(const AudioTimeRange&, const AudioTimeRange&) = default;
};

// One result of a recognition stream. Results whose range ends at or before
// resultsFinalizationTime will not change again; earlier ones are interim and may be revised.
struct SpeechResult {
    std::string text;  // UTF-8
    AudioTimeRange range;
    double resultsFinalizationTime;

    friend bool operator==(const SpeechResult&, const SpeechResult&) = default;
};

}  // namespace transcriber
