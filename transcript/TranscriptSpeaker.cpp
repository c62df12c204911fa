#include "transcript/TranscriptSpeaker.h"

namespace transcriber {

std::string_view toString(TranscriptSpeaker speaker) {
    return speaker == TranscriptSpeaker::local ? "local" : "remote";
}

std::optional<TranscriptSpeaker> speakerFromString(std::string_view text) {
    if (text == "local") {
        return TranscriptSpeaker::local;
    }
    if (text == "remote") {
        return TranscriptSpeaker::remote;
    }
    return std::nullopt;
}

}  // namespace transcriber
