#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace transcriber {

// Points in time of a call transcript record: UTC, millisecond precision.
using RecordTime = std::chrono::sys_time<std::chrono::milliseconds>;

// ISO 8601 in UTC with exactly three fraction digits, e.g. "2026-12-16T13:58:03.123Z".
// Throws EncodingError for a time outside the years 0000 to 9999.
std::string formatRecordTime(RecordTime time);

// Reads "YYYY-MM-DDTHH:MM:SSZ" with an optional fraction of 1 to 9 digits before the "Z"
// (digits past milliseconds are cut off). Anything else, including an impossible date such as
// February 30th, an hour past 23 or a time zone other than "Z", gives no value.
std::optional<RecordTime> parseRecordTime(std::string_view text);

}  // namespace transcriber
