#include "tests/whisper/SpokenGerman.h"

#include <cstdio>
#include <stdexcept>

namespace transcriber {

std::vector<float> spokenGerman(const std::string& text, const std::string& voice, int sampleRate) {
    // Text and voice come from the tests themselves; quotes are not allowed in them.
    if ((text + voice).find('"') != std::string::npos) {
        throw std::invalid_argument("quote in text");
    }
    const std::string command = "espeak-ng -v \"" + voice + "\" --stdout \"" + text +
                                "\" | sox -q -t wav - -t f32 -r " + std::to_string(sampleRate) +
                                " -c 1 -";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("espeak-ng failed");
    }
    std::vector<float> samples;
    float buffer[4096];
    std::size_t read = 0;
    while ((read = std::fread(buffer, sizeof(float), 4096, pipe)) > 0) {
        samples.insert(samples.end(), buffer, buffer + read);
    }
    if (pclose(pipe) != 0 || samples.empty()) {
        throw std::runtime_error("espeak-ng or sox failed");
    }
    return samples;
}

Recording recordingWithPauses(const std::vector<std::string>& sentences, double pauseSeconds) {
    const auto pause = static_cast<std::size_t>(pauseSeconds * 16000.0);
    Recording recording;
    recording.samples.assign(pause, 0.0f);
    for (const std::string& sentence : sentences) {
        const std::vector<float> speech = spokenGerman(sentence);
        const double start = recording.seconds();
        recording.samples.insert(recording.samples.end(), speech.begin(), speech.end());
        recording.spoken.push_back({start, recording.seconds()});
        recording.samples.insert(recording.samples.end(), pause, 0.0f);
    }
    return recording;
}

}  // namespace transcriber
