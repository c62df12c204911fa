#include "tool/Events.h"

namespace transcriber {

namespace {

nlohmann::json segmentObject(const TranscriptSegment& segment) {
    return {{"speaker", toString(segment.speaker)},
            {"start", segment.start},
            {"end", segment.end},
            {"text", segment.text}};
}

nlohmann::json summaryObject(const TranscriptSummary& summary) {
    return {{"concern", summary.concern},
            {"agreements", summary.agreements},
            {"todos", summary.todos},
            {"callbackNeeded", summary.callbackNeeded},
            {"callbackNote", summary.callbackNote}};
}

}  // namespace

nlohmann::json readyEvent(std::string_view engine) {
    return {{"type", "ready"}, {"engine", engine}};
}

nlohmann::json resultEvent(const TranscriptSegment& segment, bool final) {
    auto event = segmentObject(segment);
    event["type"] = "result";
    event["final"] = final;
    return event;
}

nlohmann::json errorEvent(std::string_view message) {
    return {{"type", "error"}, {"message", message}};
}

nlohmann::json doneEvent(const CallReport& report) {
    auto segments = nlohmann::json::array();
    for (const auto& segment : report.segments) {
        segments.push_back(segmentObject(segment));
    }
    nlohmann::json event = {{"type", "done"},
                            {"closedInput", report.closedInput},
                            {"echoesRemoved", report.echoesRemoved},
                            {"segments", std::move(segments)},
                            {"engine", report.engine},
                            {"summaryStatus", toString(report.summary.status)}};
    if (report.summary.summary) {
        event["summary"] = summaryObject(*report.summary.summary);
    }
    if (report.summary.error) {
        event["summaryError"] = *report.summary.error;
    }
    return event;
}

nlohmann::json capabilityReport(std::string_view transcription, std::string_view engine,
                                std::string_view summary) {
    return {{"transcription", transcription}, {"engine", engine}, {"summary", summary}};
}

}  // namespace transcriber
