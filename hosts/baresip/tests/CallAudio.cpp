/*
 * Makes the speech files that the calls play and turns WAV files and captured tool input back into
 * samples. readWav() and readCapture() both produce mono Pcm, which speechSpan() reduces to a
 * start and an end in seconds, so audio of different rates can be compared. The functions share no
 * state.
 */
#include "hosts/baresip/tests/CallAudio.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace loopback {
namespace {

// A file that cannot be opened gives an empty string: readWav() then throws, while readCapture()
// returns a call that has not ended.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Copies the bytes in the machine's own order, so it relies on a little-endian host. The caller
// makes sure that four bytes exist at the offset.
uint32_t little32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

uint16_t little16(const std::string& bytes, size_t at) {
    uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

}  // namespace

std::optional<SpeechSpan> speechSpan(const Pcm& audio) {
    const size_t window = audio.rate / 50;
    // About -40 dBFS: far above codec noise, far below espeak-ng's voice.
    const double level = 330.0;
    std::optional<SpeechSpan> span;
    // A rate below 50, such as the default 0, gives a window of 0 and no span. A last partial
    // window is left out.
    for (size_t at = 0; window > 0 && at + window <= audio.samples.size(); at += window) {
        double energy = 0;
        for (size_t i = at; i < at + window; ++i) {
            energy += double(audio.samples[i]) * audio.samples[i];
        }
        if (std::sqrt(energy / double(window)) > level) {
            const double start = double(at) / audio.rate;
            const double end = double(at + window) / audio.rate;
            // The first loud window fixes the start and each later one moves the end, so pauses
            // stay inside the span. At 8000 Hz, loud windows at samples 4000 and 23840 give 0.5 to
            // 3.0 s.
            span = span ? SpeechSpan{span->start, end} : SpeechSpan{start, end};
        }
    }
    return span;
}

Pcm readWav(const std::filesystem::path& path) {
    const std::string bytes = readAll(path);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) {
        throw std::runtime_error("not a WAV file: " + path.string());
    }
    Pcm audio;
    unsigned channels = 1;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        // A file still being written says 0 or too much; its data then runs to the end.
        const size_t size = std::min<size_t>(little32(bytes, at + 4), bytes.size() - at - 8);
        if (id == "fmt ") {
            channels = little16(bytes, at + 10);
            audio.rate = little32(bytes, at + 12);
        } else if (id == "data") {
            const size_t data = id == "data" && size == 0 ? bytes.size() - at - 8 : size;
            // Whole frames only: 10 bytes of stereo give 2 frames, and the last 2 bytes are
            // dropped.
            const size_t frames = data / 2 / channels;
            for (size_t frame = 0; frame < frames; ++frame) {
                int sum = 0;
                for (unsigned channel = 0; channel < channels; ++channel) {
                    sum += int16_t(little16(bytes, at + 8 + 2 * (frame * channels + channel)));
                }
                audio.samples.push_back(int16_t(sum / int(channels)));
            }
            break;
        }
        // Chunks are padded to even length: one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return audio;
}

CapturedCall readCapture(const std::filesystem::path& path, uint32_t rate) {
    const std::string bytes = readAll(path);
    CapturedCall call;
    call.local.rate = rate;
    call.remote.rate = rate;
    size_t at = 0;
    // A frame is a kind byte, a four-byte length and the payload; a payload cut off by the end of
    // the file is read as far as it goes.
    while (at + 5 <= bytes.size()) {
        const char kind = bytes[at];
        const uint32_t length = little32(bytes, at + 1);
        at += 5;
        const size_t available = std::min<size_t>(length, bytes.size() - at);
        // Tested first, so a second end frame is counted too and leaves endPayload as it was.
        if (call.ended) {
            ++call.framesAfterEnd;
        } else if (kind == 'E') {
            call.ended = true;
            call.endPayload = bytes.substr(at, available);
        } else {
            Pcm& side = kind == 'L' ? call.local : call.remote;
            for (size_t i = 0; i + 1 < available; i += 2) {
                side.samples.push_back(int16_t(little16(bytes, at + i)));
            }
        }
        at += available;
    }
    return call;
}

void synthesise(const std::string& text, double lead, double length,
                const std::filesystem::path& wav) {
    const std::filesystem::path raw = wav.string() + ".espeak.wav";
    run("espeak-ng -v de -w '" + raw.string() + "' '" + text + "'");
    // Padding by the full length before trimming fills the file however short the speech is;
    // speech running past that length is cut.
    run("sox -V1 '" + raw.string() + "' -r 16000 -c 1 -b 16 '" + wav.string() + "' pad " +
        std::to_string(lead) + " " + std::to_string(length) + " trim 0 " + std::to_string(length));
    std::filesystem::remove(raw);
}

}  // namespace loopback
