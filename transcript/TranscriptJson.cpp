#include "transcript/TranscriptJson.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "transcript/EncodingError.h"
#include "transcript/JsonFields.h"

namespace transcriber {
namespace {

using namespace json_fields;

double finiteTime(double seconds) {
    if (!std::isfinite(seconds)) {
        throw EncodingError("Eine Zeitangabe ist keine endliche Zahl.");
    }
    return seconds;
}

// Writers build a local value and assign it last: nlohmann's converting constructor leaks what it
// has allocated when to_json throws, so nothing may throw after the target has been touched.

template <class Json>
void writeSegment(Json& json, const TranscriptSegment& segment) {
    Json written = Json::object();
    written["speaker"] = std::string(toString(segment.speaker));
    written["start"] = finiteTime(segment.start);
    written["end"] = finiteTime(segment.end);
    written["text"] = segment.text;
    json = std::move(written);
}

template <class Json>
TranscriptSegment readSegment(const Json& json, const std::string& path) {
    expectObject(json, path);
    const std::string speakerPath = member(path, "speaker");
    const auto speaker = speakerFromString(text(required(json, "speaker", path), speakerPath));
    if (!speaker) {
        fail(speakerPath, "hat einen unbekannten Wert");
    }
    return TranscriptSegment{*speaker, number(required(json, "start", path), member(path, "start")),
                             number(required(json, "end", path), member(path, "end")),
                             text(required(json, "text", path), member(path, "text"))};
}

template <class Json>
void writeSummary(Json& json, const TranscriptSummary& summary) {
    Json written = Json::object();
    written["concern"] = summary.concern;
    written["agreements"] = summary.agreements;
    written["todos"] = summary.todos;
    written["callbackNeeded"] = summary.callbackNeeded;
    written["callbackNote"] = summary.callbackNote;
    json = std::move(written);
}

template <class Json>
TranscriptSummary readSummary(const Json& json, const std::string& path) {
    expectObject(json, path);
    return TranscriptSummary{
        text(required(json, "concern", path), member(path, "concern")),
        texts(required(json, "agreements", path), member(path, "agreements")),
        texts(required(json, "todos", path), member(path, "todos")),
        truthValue(required(json, "callbackNeeded", path), member(path, "callbackNeeded")),
        text(required(json, "callbackNote", path), member(path, "callbackNote"))};
}

template <class Json>
SummaryStatus readStatus(const Json& json, const std::string& path) {
    const auto status = summaryStatusFromString(text(json, path));
    if (!status) {
        fail(path, "hat einen unbekannten Wert");
    }
    return *status;
}

template <class Json>
RecordTime readTime(const Json& json, const std::string& path) {
    const auto time = parseRecordTime(text(json, path));
    if (!time) {
        fail(path, "ist kein Zeitpunkt der Form JJJJ-MM-TTThh:mm:ss.sssZ");
    }
    return *time;
}

template <class Json>
void writeRecord(Json& json, const CallTranscriptRecord& record) {
    Json written = Json::object();
    written["id"] = record.id;
    written["callId"] = record.callId;
    written["remoteNumber"] = record.remoteNumber;
    written["direction"] = record.direction;
    written["startedAt"] = formatRecordTime(record.startedAt);
    if (record.endedAt) {
        written["endedAt"] = formatRecordTime(*record.endedAt);
    }
    written["locale"] = record.locale;
    if (record.engine) {
        written["engine"] = *record.engine;
    }
    Json segments = Json::array();
    for (const TranscriptSegment& segment : record.segments) {
        Json item;
        writeSegment(item, segment);
        segments.push_back(std::move(item));
    }
    written["segments"] = std::move(segments);
    if (record.summary) {
        writeSummary(written["summary"], *record.summary);
    }
    if (record.summaryStatus) {
        written["summaryStatus"] = std::string(toString(*record.summaryStatus));
    }
    if (record.summaryError) {
        written["summaryError"] = *record.summaryError;
    }
    written["notice"] = record.notice;
    if (record.owner) {
        written["owner"] = *record.owner;
    }
    json = std::move(written);
}

template <class Json>
std::vector<TranscriptSegment> readSegments(const Json& json, const std::string& path) {
    if (!json.is_array()) {
        fail(path, "ist keine Liste");
    }
    std::vector<TranscriptSegment> segments;
    segments.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        segments.push_back(readSegment(json[i], element(path, i)));
    }
    return segments;
}

template <class Json>
std::optional<std::string> optionalText(const Json& json, std::string_view key) {
    const Json* value = optional(json, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return text(*value, std::string(key));
}

template <class Json>
CallTranscriptRecord readRecord(const Json& json) {
    const std::string top;
    expectObject(json, top);
    CallTranscriptRecord record;
    record.id = text(required(json, "id", top), "id");
    record.callId = text(required(json, "callId", top), "callId");
    record.remoteNumber = text(required(json, "remoteNumber", top), "remoteNumber");
    record.direction = text(required(json, "direction", top), "direction");
    record.startedAt = readTime(required(json, "startedAt", top), "startedAt");
    if (const Json* endedAt = optional(json, "endedAt")) {
        record.endedAt = readTime(*endedAt, "endedAt");
    }
    record.locale = text(required(json, "locale", top), "locale");
    record.engine = optionalText(json, "engine");
    record.segments = readSegments(required(json, "segments", top), "segments");
    if (const Json* summary = optional(json, "summary")) {
        record.summary = readSummary(*summary, "summary");
    }
    if (const Json* status = optional(json, "summaryStatus")) {
        record.summaryStatus = readStatus(*status, "summaryStatus");
    }
    record.summaryError = optionalText(json, "summaryError");
    record.notice = text(required(json, "notice", top), "notice");
    record.owner = optionalText(json, "owner");
    return record;
}

}  // namespace

void to_json(nlohmann::json& json, const TranscriptSegment& segment) {
    writeSegment(json, segment);
}
void to_json(nlohmann::ordered_json& json, const TranscriptSegment& segment) {
    writeSegment(json, segment);
}
void from_json(const nlohmann::json& json, TranscriptSegment& segment) {
    segment = readSegment(json, "");
}
void from_json(const nlohmann::ordered_json& json, TranscriptSegment& segment) {
    segment = readSegment(json, "");
}

void to_json(nlohmann::json& json, const TranscriptSummary& summary) {
    writeSummary(json, summary);
}
void to_json(nlohmann::ordered_json& json, const TranscriptSummary& summary) {
    writeSummary(json, summary);
}
void from_json(const nlohmann::json& json, TranscriptSummary& summary) {
    summary = readSummary(json, "");
}
void from_json(const nlohmann::ordered_json& json, TranscriptSummary& summary) {
    summary = readSummary(json, "");
}

void to_json(nlohmann::json& json, SummaryStatus status) { json = std::string(toString(status)); }
void to_json(nlohmann::ordered_json& json, SummaryStatus status) {
    json = std::string(toString(status));
}
void from_json(const nlohmann::json& json, SummaryStatus& status) {
    status = readStatus(json, "summaryStatus");
}
void from_json(const nlohmann::ordered_json& json, SummaryStatus& status) {
    status = readStatus(json, "summaryStatus");
}

void to_json(nlohmann::json& json, const CallTranscriptRecord& record) {
    writeRecord(json, record);
}
void to_json(nlohmann::ordered_json& json, const CallTranscriptRecord& record) {
    writeRecord(json, record);
}
void from_json(const nlohmann::json& json, CallTranscriptRecord& record) {
    record = readRecord(json);
}
void from_json(const nlohmann::ordered_json& json, CallTranscriptRecord& record) {
    record = readRecord(json);
}

}  // namespace transcriber
