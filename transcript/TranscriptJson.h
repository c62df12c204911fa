#pragma once

// JSON forms of the transcript values, for nlohmann-json. Both nlohmann::json and
// nlohmann::ordered_json are supported; only ordered_json keeps the documented key order when
// writing (nlohmann::json sorts keys), so writers that care about order use ordered_json.
//
// Writing throws EncodingError for a segment time that is not finite (JSON has no such number).
// Reading is strict and throws DecodingError for a missing key, a value of the wrong JSON type
// (an integer is accepted where a number is expected, nothing else converts) or an unknown word
// for an enumeration. Keys that are not part of a form are ignored.

#include <nlohmann/json_fwd.hpp>

#include "transcript/CallTranscriptRecord.h"
#include "transcript/TranscriptSegment.h"
#include "transcript/TranscriptSummary.h"

namespace transcriber {

// {"speaker", "start", "end", "text"}
void to_json(nlohmann::json& json, const TranscriptSegment& segment);
void to_json(nlohmann::ordered_json& json, const TranscriptSegment& segment);
void from_json(const nlohmann::json& json, TranscriptSegment& segment);
void from_json(const nlohmann::ordered_json& json, TranscriptSegment& segment);

// {"concern", "agreements", "todos", "callbackNeeded", "callbackNote"}
void to_json(nlohmann::json& json, const TranscriptSummary& summary);
void to_json(nlohmann::ordered_json& json, const TranscriptSummary& summary);
void from_json(const nlohmann::json& json, TranscriptSummary& summary);
void from_json(const nlohmann::ordered_json& json, TranscriptSummary& summary);

// "done", "unavailable", "failed" or "empty"
void to_json(nlohmann::json& json, SummaryStatus status);
void to_json(nlohmann::ordered_json& json, SummaryStatus status);
void from_json(const nlohmann::json& json, SummaryStatus& status);
void from_json(const nlohmann::ordered_json& json, SummaryStatus& status);

// The fourteen keys in field order; absent optional fields are left out, never written as null.
// Times are ISO 8601 UTC texts with milliseconds (transcript/RecordTime.h).
void to_json(nlohmann::json& json, const CallTranscriptRecord& record);
void to_json(nlohmann::ordered_json& json, const CallTranscriptRecord& record);
void from_json(const nlohmann::json& json, CallTranscriptRecord& record);
void from_json(const nlohmann::ordered_json& json, CallTranscriptRecord& record);

}  // namespace transcriber
