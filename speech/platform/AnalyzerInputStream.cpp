#include "speech/platform/AnalyzerInputStream.h"

#include <utility>

namespace transcriber {

void AnalyzerInputStream::yield(AnalyzerInput input) { queue_.put(std::move(input)); }

void AnalyzerInputStream::finish() { queue_.end(); }

std::optional<AnalyzerInput> AnalyzerInputStream::next() { return queue_.next(); }

}  // namespace transcriber
