#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace transcriber {

// The finished German summary of one call.
struct TranscriptSummary {
    std::string concern;
    std::vector<std::string> agreements;
    std::vector<std::string> todos;
    bool callbackNeeded;
    std::string callbackNote;

    // Texts compare under canonical equivalence, lists element by element.
    friend bool operator==(const TranscriptSummary& a, const TranscriptSummary& b);
};

// Outcome of the summary stage of a call.
enum class SummaryStatus { done, unavailable, failed, empty };

std::string_view toString(SummaryStatus status);
// Accepts exactly the four names (case-sensitive).
std::optional<SummaryStatus> summaryStatusFromString(std::string_view text);

}  // namespace transcriber
