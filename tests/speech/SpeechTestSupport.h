#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "speech/SpeakerTranscriber.h"
#include "speech/simulated/SimulatedRecognisers.h"

namespace transcriber::testing {

inline std::shared_ptr<SimulatedRecognisers> platformFrom(const std::string& speechSection) {
    return SimulatedRecognisers::fromScenario(nlohmann::json::parse(speechSection));
}

struct Report {
    TranscriptSegment segment;
    bool final;
};

// Collects the reports of a transcriber.
class Reports {
  public:
    SpeakerTranscriber::ResultCallback callback() {
        return [this](const TranscriptSegment& segment, bool final) {
            std::lock_guard lock(mutex_);
            reports_.push_back({segment, final});
        };
    }
    std::vector<Report> all() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
};

// A started local-side transcriber on the general recogniser.
inline std::unique_ptr<SpeakerTranscriber> startedTranscriber(SimulatedRecognisers& platform,
                                                              Reports* reports = nullptr) {
    auto transcriber = std::make_unique<SpeakerTranscriber>(platform, TranscriptSpeaker::local,
                                                            Locale{"de_DE"}, Recogniser::general);
    if (reports != nullptr) {
        transcriber->onResult = reports->callback();
    }
    transcriber->start();
    return transcriber;
}

inline std::vector<std::int16_t> sine(double rate, double seconds, double amplitude,
                                      double hertz = 440) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(std::lround(rate * seconds)));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(std::lround(
            amplitude * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / rate)));
    }
    return samples;
}

inline void appendInChunks(SpeakerTranscriber& transcriber,
                           const std::vector<std::int16_t>& samples, std::size_t chunk,
                           double rate) {
    for (std::size_t offset = 0; offset < samples.size(); offset += chunk) {
        const std::size_t frames = std::min(chunk, samples.size() - offset);
        transcriber.append(samples.data() + offset, static_cast<std::int64_t>(frames), rate);
    }
}

}  // namespace transcriber::testing
