#pragma once

#include <string>

#include "summary/platform/GenerationSchema.h"

namespace transcriber {

// The schema told in German words, as the model reads it when the schema is in the prompt:
// what the object is, then one line per property with its JSON name, its type and its
// description, in schema order.
std::string schemaDescription(const GenerationSchema& schema);

}  // namespace transcriber
