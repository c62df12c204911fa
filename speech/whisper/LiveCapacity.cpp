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

bool generalRecogniserKeepsUp(const MachineCapacity& machine, const RecogniserDemand& demand) {
    const bool fastVectors =
        (has(machine, "AVX2") && has(machine, "FMA")) || has(machine, "DOTPROD");
    const bool enoughCores =
        machine.cores >= 2 && demand.cpuPerAudioSecond * liveCostMargin <= machine.cores;
    const std::uint64_t neededMemory =
        demand.modelBytes + 2 * generalStateBytes + processReserveBytes;
    return fastVectors && enoughCores && machine.memoryBytes >= neededMemory;
}

}  // namespace transcriber
