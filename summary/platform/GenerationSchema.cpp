#include "summary/platform/GenerationSchema.h"

namespace transcriber {

namespace {

nlohmann::ordered_json typeSchema(GenerationValueType type) {
    switch (type) {
        case GenerationValueType::text:
            return {{"type", "string"}};
        case GenerationValueType::textList:
            return {{"type", "array"}, {"items", {{"type", "string"}}}};
        case GenerationValueType::boolean:
            return {{"type", "boolean"}};
    }
    return {{"type", "string"}};
}

}  // namespace

nlohmann::ordered_json GenerationSchema::toJsonSchema() const {
    nlohmann::ordered_json propertySchemas = nlohmann::ordered_json::object();
    nlohmann::ordered_json required = nlohmann::ordered_json::array();
    for (const auto& property : properties) {
        nlohmann::ordered_json schema = typeSchema(property.type);
        schema["description"] = property.description;
        propertySchemas[property.name] = std::move(schema);
        required.push_back(property.name);
    }
    nlohmann::ordered_json schema = nlohmann::ordered_json::object();
    schema["type"] = "object";
    schema["title"] = type;
    schema["description"] = description;
    schema["properties"] = std::move(propertySchemas);
    schema["required"] = std::move(required);
    schema["additionalProperties"] = false;
    return schema;
}

}  // namespace transcriber
