#include "summary/server/AnswerSchemaCheck.h"

#include <algorithm>

#include "summary/server/SummaryServerError.h"

namespace transcriber {
namespace {

bool fits(const nlohmann::ordered_json& value, GenerationValueType type) {
    switch (type) {
        case GenerationValueType::text:
            return value.is_string();
        case GenerationValueType::boolean:
            return value.is_boolean();
        case GenerationValueType::textList:
            return value.is_array() &&
                   std::all_of(value.begin(), value.end(),
                               [](const auto& entry) { return entry.is_string(); });
    }
    return false;
}

}  // namespace

void checkAnswerSchema(const GeneratedContent& answer, const GenerationSchema& schema) {
    const auto& json = answer.json();
    if (!json.is_object() || json.size() != schema.properties.size()) {
        throw SummaryServerError::outsideSchema();
    }
    for (const auto& property : schema.properties) {
        const auto value = json.find(property.name);
        if (value == json.end() || !fits(*value, property.type)) {
            throw SummaryServerError::outsideSchema();
        }
    }
}

}  // namespace transcriber
