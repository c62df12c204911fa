#include "summary/llama/SchemaDescription.h"

namespace transcriber {

namespace {

std::string typeName(GenerationValueType type) {
    switch (type) {
        case GenerationValueType::text:
            return "Text";
        case GenerationValueType::textList:
            return "Liste von Texten";
        case GenerationValueType::boolean:
            return "true oder false";
    }
    return "Text";
}

}  // namespace

std::string schemaDescription(const GenerationSchema& schema) {
    std::string text = "Antworte nur mit einem JSON-Objekt: " + schema.description +
                       ". Es hat genau diese Felder, in dieser Reihenfolge:";
    for (const auto& property : schema.properties) {
        text += "\n- \"" + property.name + "\" (" + typeName(property.type) +
                "): " + property.description;
    }
    return text;
}

}  // namespace transcriber
