#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "summary/server/ServerExchange.h"

namespace transcriber {

// Reads a server's answer as it arrives: a stream of server-sent events ("data: {…}" lines, up to
// "data: [DONE]") or one JSON body, and hands each JSON event to `onEvent` in order. Anything else
// (an HTML page, JSON cut off or broken, an "error:" event) throws
// SummaryServerError::invalidAnswer or ::errorStatus. One answer per reader; the exchange's
// thread.
class AnswerStream {
  public:
    explicit AnswerStream(std::function<void(const nlohmann::json&)> onEvent)
        : onEvent_(std::move(onEvent)) {}

    void feed(const ServerAnswerHead& head, std::string_view piece);
    // The body has ended: a JSON body is read now, a cut-off event line throws.
    void finish();

  private:
    void line(std::string_view text);
    void event(std::string_view json);

    std::function<void(const nlohmann::json&)> onEvent_;
    bool eventStream_ = false;
    bool typeChecked_ = false;
    std::string pending_;  // the event stream's unfinished line, or the whole JSON body
};

}  // namespace transcriber
