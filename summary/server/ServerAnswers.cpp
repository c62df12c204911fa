#include "summary/server/ServerAnswers.h"

#include "summary/server/SummaryServerError.h"

namespace transcriber {
namespace {

// The string under `key`, "" when it is absent or null; anything else is no answer of this kind.
std::string optionalText(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return "";
    }
    if (!found->is_string()) {
        throw SummaryServerError::invalidAnswer();
    }
    return found->get<std::string>();
}

}  // namespace

void CompletionAnswer::add(const nlohmann::json& event) {
    if (stopped_) {
        throw SummaryServerError::invalidAnswer();
    }
    text_ += optionalText(event, "content");
    const auto stop = event.find("stop");
    if (stop == event.end() || !stop->is_boolean()) {
        throw SummaryServerError::invalidAnswer();
    }
    if (stop->get<bool>()) {
        stopped_ = true;
        cutOff_ = optionalText(event, "stop_type") == "limit";
        const auto timings = event.find("timings");
        if (timings != event.end() && timings->is_object()) {
            const auto reused = timings->find("cache_n");
            if (reused != timings->end() && reused->is_number_unsigned()) {
                reusedPromptTokens_ = reused->get<std::size_t>();
            }
        }
    }
}

std::string CompletionAnswer::text() const {
    if (!stopped_) {
        throw SummaryServerError::invalidAnswer();
    }
    if (cutOff_) {
        throw SummaryServerError::answerCutOff();
    }
    return text_;
}

void ChatAnswer::add(const nlohmann::json& event) {
    const auto choices = event.find("choices");
    if (choices == event.end() || !choices->is_array()) {
        throw SummaryServerError::invalidAnswer();
    }
    // Some servers end the stream with a chunk of usage figures and no choice.
    if (choices->empty()) {
        return;
    }
    const auto& choice = choices->front();
    if (!choice.is_object() || finished_) {
        throw SummaryServerError::invalidAnswer();
    }
    for (const char* part : {"delta", "message"}) {
        const auto found = choice.find(part);
        if (found == choice.end()) {
            continue;
        }
        if (!found->is_object()) {
            throw SummaryServerError::invalidAnswer();
        }
        text_ += optionalText(*found, "content");
    }
    const std::string reason = optionalText(choice, "finish_reason");
    if (!reason.empty()) {
        finished_ = true;
        cutOff_ = reason == "length";
    }
}

std::string ChatAnswer::text() const {
    if (!finished_) {
        throw SummaryServerError::invalidAnswer();
    }
    if (cutOff_) {
        throw SummaryServerError::answerCutOff();
    }
    return text_;
}

}  // namespace transcriber
