#pragma once

namespace transcriber {

// Turns off all log output of llama.cpp, ggml and llama.cpp's helper library. Idempotent.
void silenceLlamaLogs();

// Silences the logs, loads the CPU backend and initialises llama.cpp, once; false when no CPU
// backend runs on this processor (no llama.cpp function may be called then). Any thread.
bool startLlamaCpp();

}  // namespace transcriber
