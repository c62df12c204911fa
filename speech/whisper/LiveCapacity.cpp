#include "speech/whisper/LiveCapacity.h"

#include <algorithm>
#include <string_view>

namespace transcriber {
namespace {

bool has(const MachineCapacity& machine, std::string_view feature) {
    return std::find(machine.cpuFeatures.begin(), machine.cpuFeatures.end(), feature) !=
           machine.cpuFeatures.end();
}

}  // namespace

bool generalRecogniserKeepsUp(const MachineCapacity& machine, std::uint64_t modelBytes) {
    const bool fastVectors =
        (has(machine, "AVX2") && has(machine, "FMA")) || has(machine, "DOTPROD");
    const std::uint64_t neededMemory = modelBytes + 2 * generalStateBytes + processReserveBytes;
    return fastVectors && machine.cores >= 2 && machine.memoryBytes >= neededMemory;
}

}  // namespace transcriber
