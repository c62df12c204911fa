#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace transcriber {

// The side of the call that spoke.
enum class TranscriptSpeaker { local, remote };

std::string_view toString(TranscriptSpeaker speaker);
// Accepts exactly "local" and "remote" (case-sensitive).
std::optional<TranscriptSpeaker> speakerFromString(std::string_view text);

}  // namespace transcriber
