#pragma once

#include <optional>
#include <string>
#include <vector>

#include "transcript/RecordTime.h"
#include "transcript/TranscriptSegment.h"
#include "transcript/TranscriptSummary.h"

namespace transcriber {

// The record of one finished call. The tool itself never writes or reads one; its JSON form is
// in transcript/CallTranscriptRecordJson.h. Build it with designated initializers; the optional
// fields and the transcript default to absent and empty.
struct CallTranscriptRecord {
    std::string id;
    std::string callId;
    std::string remoteNumber;
    std::string direction;
    RecordTime startedAt;
    std::optional<RecordTime> endedAt{};
    std::string locale;
    std::optional<std::string> engine{};
    std::vector<TranscriptSegment> segments{};
    std::optional<TranscriptSummary> summary{};
    std::optional<SummaryStatus> summaryStatus{};
    std::optional<std::string> summaryError{};
    std::string notice;
    std::optional<std::string> owner{};

    friend bool operator==(const CallTranscriptRecord&, const CallTranscriptRecord&) = default;
};

}  // namespace transcriber
