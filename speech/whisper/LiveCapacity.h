#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace transcriber {

// What this machine offers a recogniser, as far as it can be told at once without running one.
struct MachineCapacity {
    std::vector<std::string> cpuFeatures;  // of the loaded CPU backend variant ("AVX2", ...)
    int cores = 0;
    std::uint64_t memoryBytes = 0;
};

// Memory of one decoding state of the general recogniser (whisper small: key-value caches and
// compute buffers) and what the rest of the process needs beside the model and the states.
inline constexpr std::uint64_t generalStateBytes = 256ULL << 20;
inline constexpr std::uint64_t processReserveBytes = 256ULL << 20;

// Whether the general recogniser keeps up with both sides of a call live here: the CPU code has
// the vector instructions that make its model fast enough (AVX2 and FMA on x86, the dot-product
// instructions on ARM), there are at least two cores, and memory holds the model, one decoding
// state per side and the rest of the process. Decided from these facts alone, never by a trial
// run.
bool generalRecogniserKeepsUp(const MachineCapacity& machine, std::uint64_t modelBytes);

}  // namespace transcriber
