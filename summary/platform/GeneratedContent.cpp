#include "summary/platform/GeneratedContent.h"

#include "summary/platform/GenerationError.h"

namespace transcriber {

namespace {

// The property's value, or nullptr when the content lacks it or holds JSON null there.
const nlohmann::ordered_json* find(const nlohmann::ordered_json& properties,
                                   std::string_view property) {
    const auto found = properties.find(property);
    if (found == properties.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

std::string readText(const nlohmann::ordered_json& value, std::string_view property) {
    if (!value.is_string()) {
        throw GenerationError::wrongPropertyType(std::string(property));
    }
    return value.get<std::string>();
}

bool readBoolean(const nlohmann::ordered_json& value, std::string_view property) {
    if (!value.is_boolean()) {
        throw GenerationError::wrongPropertyType(std::string(property));
    }
    return value.get<bool>();
}

std::vector<std::string> readTextList(const nlohmann::ordered_json& value,
                                      std::string_view property) {
    if (!value.is_array()) {
        throw GenerationError::wrongPropertyType(std::string(property));
    }
    std::vector<std::string> list;
    list.reserve(value.size());
    for (const auto& entry : value) {
        list.push_back(readText(entry, property));
    }
    return list;
}

template <class Value, class Reader>
Value required(const nlohmann::ordered_json& properties, std::string_view property, Reader read) {
    const auto* value = find(properties, property);
    if (value == nullptr) {
        throw GenerationError::missingProperty(std::string(property));
    }
    return read(*value, property);
}

template <class Value, class Reader>
std::optional<Value> optional(const nlohmann::ordered_json& properties, std::string_view property,
                              Reader read) {
    const auto* value = find(properties, property);
    if (value == nullptr) {
        return std::nullopt;
    }
    return read(*value, property);
}

}  // namespace

GeneratedContent::GeneratedContent(
    std::vector<std::pair<std::string, nlohmann::ordered_json>> properties,
    std::optional<GenerationID> id)
    : properties_(nlohmann::ordered_json::object()), id_(std::move(id)) {
    for (auto& [name, value] : properties) {
        properties_[name] = std::move(value);
    }
}

GeneratedContent::GeneratedContent(nlohmann::ordered_json properties,
                                   std::optional<GenerationID> id)
    : properties_(std::move(properties)), id_(std::move(id)) {}

GeneratedContent GeneratedContent::fromJson(nlohmann::ordered_json object,
                                            std::optional<GenerationID> id) {
    if (!object.is_object()) {
        throw GenerationError::notAnObject();
    }
    return GeneratedContent(std::move(object), std::move(id));
}

GeneratedContent GeneratedContent::parse(std::string_view jsonText,
                                         std::optional<GenerationID> id) {
    auto object = nlohmann::ordered_json::parse(jsonText, nullptr, false);
    if (object.is_discarded()) {
        throw GenerationError::notAnObject();
    }
    return fromJson(std::move(object), std::move(id));
}

template <>
std::string GeneratedContent::value<std::string>(std::string_view property) const {
    return required<std::string>(properties_, property, readText);
}

template <>
bool GeneratedContent::value<bool>(std::string_view property) const {
    return required<bool>(properties_, property, readBoolean);
}

template <>
std::vector<std::string> GeneratedContent::value<std::vector<std::string>>(
    std::string_view property) const {
    return required<std::vector<std::string>>(properties_, property, readTextList);
}

template <>
std::optional<std::string> GeneratedContent::value<std::optional<std::string>>(
    std::string_view property) const {
    return optional<std::string>(properties_, property, readText);
}

template <>
std::optional<bool> GeneratedContent::value<std::optional<bool>>(std::string_view property) const {
    return optional<bool>(properties_, property, readBoolean);
}

template <>
std::optional<std::vector<std::string>>
GeneratedContent::value<std::optional<std::vector<std::string>>>(std::string_view property) const {
    return optional<std::vector<std::string>>(properties_, property, readTextList);
}

}  // namespace transcriber
