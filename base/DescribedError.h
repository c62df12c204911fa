#pragma once

#include <stdexcept>
#include <string>

namespace transcriber {

// Base of every failure that carries a fixed German description meant for the host or the user.
// what() is that description. The driver reports these as they are; anything else gets a fixed
// German fallback so that no foreign text reaches the host.
class DescribedError : public std::runtime_error {
  public:
    explicit DescribedError(const std::string& description) : std::runtime_error(description) {}
};

}  // namespace transcriber
