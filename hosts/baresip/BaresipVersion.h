// Which baresip the module was loaded into. baresip 1.0.0 has no call that tells its version,
// but its core carries the text "baresip <version>" (the SDP tool attribute), so the version is
// read from the file that holds the core: the executable, or a libbaresip it links. Called once
// on the main thread when the module loads.
#pragma once

#include <string>

namespace transcribe {

inline constexpr const char* supportedBaresipVersion = "1.0.0";

// The version found in the file that holds `coreFunction`, a function of baresip's core, or ""
// when none is found.
std::string runningBaresipVersion(const void* coreFunction);

// The first "baresip <digits and dots>" in `bytes`, without the prefix; "" when there is none.
std::string baresipVersionIn(const std::string& bytes);

}  // namespace transcribe
