#pragma once

// Strict field readers shared by the JSON forms of the transcript values. Each failure names the
// key path so that the reader of an error can find the place; the input's text is never quoted.

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "transcript/DecodingError.h"

namespace transcriber::json_fields {

inline std::string member(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

inline std::string element(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

[[noreturn]] inline void fail(const std::string& path, std::string_view problem) {
    if (path.empty()) {
        throw DecodingError(std::string(problem) + ".");
    }
    throw DecodingError("\"" + path + "\" " + std::string(problem) + ".");
}

template <class Json>
void expectObject(const Json& value, const std::string& path) {
    if (!value.is_object()) {
        fail(path, path.empty() ? "kein JSON-Objekt" : "ist kein Objekt");
    }
}

// The value of a key that must be present. The caller has checked that `object` is an object.
template <class Json>
const Json& required(const Json& object, std::string_view key, const std::string& path) {
    const auto found = object.find(std::string(key));
    if (found == object.end()) {
        fail(member(path, key), "fehlt");
    }
    return *found;
}

// The value of a key that may be missing or null; nullptr then.
template <class Json>
const Json* optional(const Json& object, std::string_view key) {
    const auto found = object.find(std::string(key));
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

template <class Json>
std::string text(const Json& value, const std::string& path) {
    if (!value.is_string()) {
        fail(path, "ist kein Text");
    }
    return value.template get<std::string>();
}

// A JSON number, integer or not; booleans and strings are not numbers here. A literal too large
// for a double (1e999) is refused, since it could not be written back.
template <class Json>
double number(const Json& value, const std::string& path) {
    if (!value.is_number()) {
        fail(path, "ist keine Zahl");
    }
    const auto result = value.template get<double>();
    if (!std::isfinite(result)) {
        fail(path, "ist keine endliche Zahl");
    }
    return result;
}

template <class Json>
bool truthValue(const Json& value, const std::string& path) {
    if (!value.is_boolean()) {
        fail(path, "ist kein Wahrheitswert");
    }
    return value.template get<bool>();
}

template <class Json>
std::vector<std::string> texts(const Json& value, const std::string& path) {
    if (!value.is_array()) {
        fail(path, "ist keine Liste");
    }
    std::vector<std::string> result;
    result.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        result.push_back(text(value[i], element(path, i)));
    }
    return result;
}

}  // namespace transcriber::json_fields
