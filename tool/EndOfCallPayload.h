#pragma once

#include <optional>
#include <string>

namespace transcriber {

// Seconds of recording notice the host played at the start of the call, read from the end frame's
// payload: the number under "noticeSeconds" of a JSON object. Anything else (no payload, empty or
// invalid JSON, not an object, a missing or non-numeric value) gives 0. No range check.
double noticeSeconds(const std::optional<std::string>& endPayload);

}  // namespace transcriber
