#pragma once

#include "summary/platform/GeneratedContent.h"
#include "summary/platform/GenerationSchema.h"

namespace transcriber {

// Checks an answer that came from outside against the schema: exactly the schema's properties,
// each of its type. Throws SummaryServerError::outsideSchema otherwise. The length bounds the
// request asked for are the server's to keep: they only stop a model that runs away, and text the
// server repaired (ill-formed UTF-8 as U+FFFD) may count longer here than it did there.
void checkAnswerSchema(const GeneratedContent& answer, const GenerationSchema& schema);

}  // namespace transcriber
