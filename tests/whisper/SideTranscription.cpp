#include "tests/whisper/SideTranscription.h"

#include <algorithm>
#include <cstddef>

namespace transcriber {

std::vector<SpeechResult> transcribeSide(SpeechRecognisers& recognisers,
                                         const std::vector<float>& samples, Recogniser recogniser) {
    auto stream = recognisers.openStream(recogniser, Locale{"de_DE"});
    std::vector<SpeechResult> results;
    stream->start([&](const SpeechResult& result) { results.push_back(result); });
    for (std::size_t at = 0; at < samples.size(); at += 320) {
        const auto end =
            samples.begin() + static_cast<std::ptrdiff_t>(std::min(samples.size(), at + 320));
        stream->accept(
            {{16000.0, SampleFormat::float32},
             std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(at), end)});
    }
    stream->finish();
    return results;
}

}  // namespace transcriber
