#pragma once

#include <string>

namespace transcriber {

// One segment as whisper.cpp decoded it: times in seconds from the first sample of the decoded
// audio (whisper's timestamps, not yet checked against the audio), and the raw bytes of its text
// tokens, which may end or begin inside a multi-byte character.
struct DecodedSegment {
    double start;
    double end;
    std::string bytes;
};

}  // namespace transcriber
