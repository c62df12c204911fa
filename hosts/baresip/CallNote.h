// The readable German call note written beside a call's JSON lines once the tool's "done" line
// has arrived: who, when, how long, the summary, then the transcript with times and sides.
// A pure function; the call's reader thread calls it.
#pragma once

#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

namespace transcribe {

struct CallFacts {
    std::string peer;
    std::time_t startedAt = 0;
    double durationSeconds = 0;
};

// `done` is the tool's "done" line; anything missing or mistyped in it is left out of the note.
std::string renderCallNote(const CallFacts& facts, const nlohmann::json& done);

// "1:05" for 65.8 s (whole seconds, rounded down), "1:02:03" from an hour on.
std::string clockTime(double seconds);

}  // namespace transcribe
