#pragma once

#include <string>

#include "base/DescribedError.h"

namespace transcriber {

// A request to the language model failed: the engine could not answer, or its answer does not
// fit the requested type. Engines throw this (or their own DescribedError subclasses) with a
// fixed German description.
class GenerationError : public DescribedError {
  public:
    using DescribedError::DescribedError;

    // The answer lacks a property that the type requires.
    static GenerationError missingProperty(const std::string& name);
    // The answer has the property, but with a value of another type.
    static GenerationError wrongPropertyType(const std::string& name);
    // The answer is not a JSON object (or not JSON at all).
    static GenerationError notAnObject();
};

}  // namespace transcriber
