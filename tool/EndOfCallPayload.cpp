#include "tool/EndOfCallPayload.h"

#include <nlohmann/json.hpp>

namespace transcriber {

double noticeSeconds(const std::optional<std::string>& endPayload) {
    if (!endPayload) {
        return 0.0;
    }
    const auto payload = nlohmann::json::parse(*endPayload, nullptr, false);
    if (!payload.is_object()) {
        return 0.0;
    }
    const auto value = payload.find("noticeSeconds");
    if (value == payload.end() || !value->is_number()) {
        return 0.0;
    }
    return value->get<double>();
}

}  // namespace transcriber
