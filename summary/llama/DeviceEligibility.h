#pragma once

#include <cstdint>

#include "engines/MachineMemory.h"
#include "summary/llama/ModelFileInfo.h"

namespace transcriber {

// Bytes of memory a model needs to serve requests of up to `contextTokens` tokens: its weights
// (memory-mapped, but read in full for every token), the key-value cache of the context and a
// margin for the compute buffers.
std::uint64_t requiredMemoryBytes(const ModelFileInfo& model, int contextTokens);

// Whether a CPU backend runs on this processor (engines/CpuBackend.h); without one the engine
// cannot run at all.
bool cpuRunsEngine();

}  // namespace transcriber
