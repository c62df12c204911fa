#include "transcript/CallTranscriptRecordJson.h"

#include <nlohmann/json.hpp>

#include "transcript/DecodingError.h"
#include "transcript/TranscriptJson.h"

namespace transcriber {

std::string encodeRecord(const CallTranscriptRecord& record) {
    nlohmann::ordered_json json;
    to_json(json, record);
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

CallTranscriptRecord decodeRecord(std::string_view json) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception&) {
        throw DecodingError("kein gültiges JSON.");
    }
    CallTranscriptRecord record;
    from_json(document, record);
    return record;
}

}  // namespace transcriber
