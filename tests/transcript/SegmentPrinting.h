#pragma once

#include <ostream>

#include "transcript/TranscriptSegment.h"

namespace transcriber {

// Readable test failure output for transcript values (found by GoogleTest through ADL).
inline void PrintTo(const TranscriptSegment& segment, std::ostream* out) {
    *out << toString(segment.speaker) << " [" << segment.start << ", " << segment.end << "] \""
         << segment.text << '"';
}

inline void PrintTo(const PlayedSpeech& played, std::ostream* out) {
    *out << "played [" << played.start << ", " << played.end << "] \"" << played.text << '"';
}

}  // namespace transcriber
