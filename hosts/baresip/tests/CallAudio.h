// Audio facts the loopback tests compare: where speech lies in a WAV file and in the frames a
// host sent to the tool (read back from a capture of the tool's standard input).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace loopback {

struct Pcm {
    uint32_t rate = 0;
    std::vector<int16_t> samples;  // mono
};

// The first and last 20 ms window whose level is above speech level, in seconds.
struct SpeechSpan {
    double start = 0;
    double end = 0;
};
std::optional<SpeechSpan> speechSpan(const Pcm& audio);

// A 16-bit PCM WAV file, channels averaged.
Pcm readWav(const std::filesystem::path& path);

// The frames of a capture of the tool's standard input.
struct CapturedCall {
    Pcm local;
    Pcm remote;
    bool ended = false;  // an end frame came
    std::string endPayload;
    size_t framesAfterEnd = 0;
};
CapturedCall readCapture(const std::filesystem::path& path, uint32_t rate);

// Makes a 16 kHz mono WAV of German speech (espeak-ng, sox): `lead` seconds of silence, the
// text, then silence up to `length` seconds.
void synthesise(const std::string& text, double lead, double length,
                const std::filesystem::path& wav);

}  // namespace loopback
