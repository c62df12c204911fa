#include "transcript/TranscriptSummary.h"

#include <algorithm>

#include "transcript/UnicodeText.h"

namespace transcriber {

bool operator==(const TranscriptSummary& a, const TranscriptSummary& b) {
    const auto sameTexts = [](const std::vector<std::string>& x,
                              const std::vector<std::string>& y) {
        return std::equal(
            x.begin(), x.end(), y.begin(), y.end(),
            [](const std::string& p, const std::string& q) { return canonicallyEqual(p, q); });
    };
    return canonicallyEqual(a.concern, b.concern) && sameTexts(a.agreements, b.agreements) &&
           sameTexts(a.todos, b.todos) && a.callbackNeeded == b.callbackNeeded &&
           canonicallyEqual(a.callbackNote, b.callbackNote);
}

std::string_view toString(SummaryStatus status) {
    switch (status) {
        case SummaryStatus::done:
            return "done";
        case SummaryStatus::unavailable:
            return "unavailable";
        case SummaryStatus::failed:
            return "failed";
        case SummaryStatus::empty:
            return "empty";
    }
    return "failed";
}

std::optional<SummaryStatus> summaryStatusFromString(std::string_view text) {
    for (const SummaryStatus status : {SummaryStatus::done, SummaryStatus::unavailable,
                                       SummaryStatus::failed, SummaryStatus::empty}) {
        if (toString(status) == text) {
            return status;
        }
    }
    return std::nullopt;
}

}  // namespace transcriber
