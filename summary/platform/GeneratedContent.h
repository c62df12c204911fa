#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "summary/platform/GenerationID.h"

namespace transcriber {

// What the model generated for a generable type: named property values (a JSON object) and,
// optionally, the id of the generation it belongs to.
//
// Reading a property:
//   content.value<std::string>("concern")                 required: throws GenerationError when
//                                                          the property is missing or of another
//                                                          type
//   content.value<std::optional<std::string>>("concern")  absent-able: std::nullopt when missing
//                                                          (or JSON null); throws on another type
// Supported value types: std::string (JSON string), bool (JSON boolean),
// std::vector<std::string> (JSON array of strings), and std::optional of each.
class GeneratedContent {
  public:
    // From (name, value) pairs in order; of two values under one name the later wins, in the
    // position of the first.
    explicit GeneratedContent(
        std::vector<std::pair<std::string, nlohmann::ordered_json>> properties,
        std::optional<GenerationID> id = std::nullopt);

    // From a JSON object as an engine decoded it. Throws GenerationError::notAnObject otherwise.
    static GeneratedContent fromJson(nlohmann::ordered_json object,
                                     std::optional<GenerationID> id = std::nullopt);

    // From JSON text. Ill-formed JSON (ill-formed UTF-8 included) or anything but an object throws
    // GenerationError::notAnObject.
    static GeneratedContent parse(std::string_view jsonText,
                                  std::optional<GenerationID> id = std::nullopt);

    const std::optional<GenerationID>& id() const { return id_; }
    const nlohmann::ordered_json& json() const { return properties_; }

    template <class Value>
    Value value(std::string_view property) const;

    friend bool operator==(const GeneratedContent&, const GeneratedContent&) = default;

  private:
    GeneratedContent(nlohmann::ordered_json properties, std::optional<GenerationID> id);

    nlohmann::ordered_json properties_;
    std::optional<GenerationID> id_;
};

template <>
std::string GeneratedContent::value<std::string>(std::string_view property) const;
template <>
bool GeneratedContent::value<bool>(std::string_view property) const;
template <>
std::vector<std::string> GeneratedContent::value<std::vector<std::string>>(
    std::string_view property) const;
template <>
std::optional<std::string> GeneratedContent::value<std::optional<std::string>>(
    std::string_view property) const;
template <>
std::optional<bool> GeneratedContent::value<std::optional<bool>>(std::string_view property) const;
template <>
std::optional<std::vector<std::string>>
GeneratedContent::value<std::optional<std::vector<std::string>>>(std::string_view property) const;

}  // namespace transcriber
