#pragma once

#include <string>

namespace transcriber {

// Identifies one generation that partial content belongs to. A default-constructed id is new
// and unique (a random UUID); an engine that already has an id passes it in as text.
class GenerationID {
  public:
    GenerationID();
    explicit GenerationID(std::string value);

    const std::string& value() const { return value_; }

    friend bool operator==(const GenerationID&, const GenerationID&) = default;

  private:
    std::string value_;
};

}  // namespace transcriber
