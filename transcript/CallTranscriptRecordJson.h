#pragma once

#include <string>
#include <string_view>

#include "transcript/CallTranscriptRecord.h"

namespace transcriber {

// The record as one compact JSON object with its keys in field order. Text that is not valid
// UTF-8 is written with U+FFFD in place of each bad sequence. Throws EncodingError for a value
// without JSON form (transcript/TranscriptJson.h).
std::string encodeRecord(const CallTranscriptRecord& record);

// Reads a whole record or throws DecodingError (malformed JSON, not an object, a missing or
// mistyped key, an unknown word, a malformed time); never yields part of a record.
CallTranscriptRecord decodeRecord(std::string_view json);

}  // namespace transcriber
