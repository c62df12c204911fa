#pragma once

namespace transcriber {

// The two recognisers a speech platform offers. The general one is preferred; dictation runs
// where the general one cannot keep up live or does not support the language.
enum class Recogniser { general, dictation };

}  // namespace transcriber
