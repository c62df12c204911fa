#pragma once

namespace transcriber {

// Sample encoding of a recogniser's mono input.
enum class SampleFormat {
    float32,  // 32-bit float, full scale -1 to 1
    int16,    // 16-bit signed integer
};

// The audio format a recogniser takes: one channel at the given rate.
struct AudioFormat {
    double sampleRate;
    SampleFormat sampleFormat;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

}  // namespace transcriber
