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

// What the general recogniser's model asks of a machine: its file, and the processor time it
// spent per second of call audio, both sides together, with realistic decoding on two cores with
// AVX2 and FMA (the catalogue's measured figure; 0 where none was measured).
struct RecogniserDemand {
    std::uint64_t modelBytes = 0;
    double cpuPerAudioSecond = 0;
};

// Memory of one decoding state of the general recogniser (whisper small: key-value caches and
// compute buffers) and what the rest of the process needs beside the model and the states.
inline constexpr std::uint64_t generalStateBytes = 256ULL << 20;
inline constexpr std::uint64_t processReserveBytes = 256ULL << 20;

// Cores a call may keep busy for each core its measured cost asks for: the rest is the margin
// for fallback passes, slower cores than the measuring machine's, the host and the summary.
inline constexpr double liveCostMargin = 1.5;

// Whether the general recogniser keeps up with both sides of a call live here: the CPU code has
// the vector instructions that make its model fast enough (AVX2 and FMA on x86, the dot-product
// instructions on ARM), there are at least two cores and, with the margin, as many as its
// measured cost asks for, and memory holds the model, one decoding state per side and the rest
// of the process. Decided from these facts alone, never by a trial run. A model without a
// measured cost (files chosen by hand) is judged by the other facts.
bool generalRecogniserKeepsUp(const MachineCapacity& machine, const RecogniserDemand& demand);

}  // namespace transcriber
