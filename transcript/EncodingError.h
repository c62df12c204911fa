#pragma once

#include <string>

#include "base/DescribedError.h"

namespace transcriber {

// A value that has no JSON form: a time that is not a finite number, or a point in time outside
// the years 0000 to 9999. Writing it would give a document that cannot be read back.
class EncodingError : public DescribedError {
  public:
    explicit EncodingError(const std::string& reason)
        : DescribedError("Der Datensatz konnte nicht geschrieben werden: " + reason) {}
};

}  // namespace transcriber
