#pragma once

namespace transcriber {

// Whether the language-model platform prepares the summary during the call: yes, unless the
// environment variable TRANSCRIBER_WORK_AHEAD is "off" (for measuring what it saves).
bool workAheadWanted();

}  // namespace transcriber
