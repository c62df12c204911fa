#pragma once

#include <string>

#include "base/DescribedError.h"

namespace transcriber {

// A scenario file that cannot be used; the description names the offending entry.
class ScenarioError : public DescribedError {
  public:
    explicit ScenarioError(const std::string& detail)
        : DescribedError("Das Szenario ist fehlerhaft: " + detail) {}
};

}  // namespace transcriber
