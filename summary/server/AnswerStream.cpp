#include "summary/server/AnswerStream.h"

#include "summary/server/SummaryServerError.h"

namespace transcriber {

void AnswerStream::feed(const ServerAnswerHead& head, std::string_view piece) {
    if (!typeChecked_) {
        if (head.contentType == "text/event-stream") {
            eventStream_ = true;
        } else if (head.contentType != "application/json") {
            throw SummaryServerError::invalidAnswer();
        }
        typeChecked_ = true;
    }
    pending_.append(piece);
    if (!eventStream_) {
        return;
    }
    std::size_t end = 0;
    while ((end = pending_.find('\n')) != std::string::npos) {
        const std::string text = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        line(text);
    }
}

void AnswerStream::finish() {
    if (!typeChecked_) {
        throw SummaryServerError::invalidAnswer();  // an empty body
    }
    if (eventStream_) {
        // A last line without its line feed was cut off.
        if (pending_.find_first_not_of("\r") != std::string::npos) {
            throw SummaryServerError::invalidAnswer();
        }
        return;
    }
    event(pending_);
}

void AnswerStream::line(std::string_view text) {
    if (text.ends_with('\r')) {
        text.remove_suffix(1);
    }
    if (text.starts_with("error:")) {
        throw SummaryServerError::errorStatus();
    }
    if (!text.starts_with("data:")) {
        return;  // blank separators, comments, event names
    }
    text.remove_prefix(5);
    if (text.starts_with(' ')) {
        text.remove_prefix(1);
    }
    if (text == "[DONE]") {
        return;
    }
    event(text);
}

void AnswerStream::event(std::string_view json) {
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        throw SummaryServerError::invalidAnswer();
    }
    if (parsed.contains("error")) {
        throw SummaryServerError::errorStatus();
    }
    onEvent_(parsed);
}

}  // namespace transcriber
