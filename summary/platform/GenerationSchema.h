#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace transcriber {

// The kinds of value a property of a generable type can hold.
enum class GenerationValueType { text, textList, boolean };

// What a generable type asks the model to produce: an object with typed, described properties.
// Every property is required; none carries a guide (value constraint).
struct GenerationSchema {
    struct Property {
        std::string name;
        std::string description;
        GenerationValueType type;

        friend bool operator==(const Property&, const Property&) = default;
    };

    std::string type;
    std::string description;
    std::vector<Property> properties;

    // The same schema as JSON Schema, properties in declaration order (ordered_json keeps it, so a
    // grammar built from it makes the model write the fields in that order):
    // {"type":"object","title":<type>,"description":...,"properties":{<name>:{"type":...,
    //  "description":...},...},"required":[<every name in order>],"additionalProperties":false}
    // Text is {"type":"string"}, a list of text {"type":"array","items":{"type":"string"}},
    // yes/no {"type":"boolean"}.
    nlohmann::ordered_json toJsonSchema() const;

    friend bool operator==(const GenerationSchema&, const GenerationSchema&) = default;
};

}  // namespace transcriber
