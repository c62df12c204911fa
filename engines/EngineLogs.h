#pragma once

namespace transcriber {

// Turns off every log line of whisper.cpp, llama.cpp and their shared ggml: the tool writes
// nothing to standard error. Safe to call from any thread and any number of times; call it before
// loading a model.
void silenceEngineLogs();

}  // namespace transcriber
