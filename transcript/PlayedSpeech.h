#pragma once

#include <string>

namespace transcriber {

// One stretch of speech played out during the call (a remote phrase or the recording notice),
// in seconds from the start of the call's audio.
struct PlayedSpeech {
    double start;
    double end;
    std::string text;

    friend bool operator==(const PlayedSpeech&, const PlayedSpeech&) = default;
};

}  // namespace transcriber
