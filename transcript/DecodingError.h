#pragma once

#include <string>

#include "base/DescribedError.h"

namespace transcriber {

// A JSON document or value that is not a valid transcript value. The description names the
// offending key path (e.g. "segments[2].speaker") but never repeats the input's own text.
class DecodingError : public DescribedError {
  public:
    explicit DecodingError(const std::string& reason)
        : DescribedError("Der Datensatz konnte nicht gelesen werden: " + reason) {}
};

}  // namespace transcriber
