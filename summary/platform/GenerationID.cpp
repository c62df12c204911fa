#include "summary/platform/GenerationID.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>

namespace transcriber {

namespace {

// A version 4 UUID in its usual text form.
std::string randomUuid() {
    std::random_device device;
    std::array<std::uint8_t, 16> bytes{};
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(device() & 0xFFU);
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0FU) | 0x40U);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3FU) | 0x80U);
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        std::array<char, 3> hex{};
        std::snprintf(hex.data(), hex.size(), "%02x", static_cast<unsigned>(bytes[i]));
        text += hex.data();
    }
    return text;
}

}  // namespace

GenerationID::GenerationID() : value_(randomUuid()) {}

GenerationID::GenerationID(std::string value) : value_(std::move(value)) {}

}  // namespace transcriber
