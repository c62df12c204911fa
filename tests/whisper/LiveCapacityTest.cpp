#include <gtest/gtest.h>

#include "speech/whisper/LiveCapacity.h"

namespace transcriber {
namespace {

constexpr std::uint64_t gib = 1ULL << 30;
constexpr std::uint64_t smallModel = 190'085'487;  // whisper small, 5-bit

TEST(LiveCapacity, GeneralRecogniserNeedsFastVectorsCoresForItsCostAndMemoryForModelAndStates) {
    const std::uint64_t justEnough = smallModel + 2 * generalStateBytes + processReserveBytes;
    const RecogniserDemand unmeasured{smallModel, 0};
    const RecogniserDemand onePerSecond{smallModel, 1.0};   // asks for 1.5 cores with the margin
    const RecogniserDemand fourPerSecond{smallModel, 4.0};  // asks for 6 cores
    const struct {
        const char* name;
        MachineCapacity machine;
        RecogniserDemand demand;
        bool keepsUp;
    } cases[] = {
        {"x86-64-v3 laptop",
         {{"SSE3", "AVX", "AVX2", "FMA", "F16C"}, 4, 8 * gib},
         onePerSecond,
         true},
        {"AVX-512 server",
         {{"AVX2", "FMA", "AVX512", "AVX512_VNNI"}, 16, 64 * gib},
         onePerSecond,
         true},
        {"ARM with dot product", {{"NEON", "ARM_FMA", "DOTPROD"}, 4, 8 * gib}, onePerSecond, true},
        {"SSE4.2 only", {{"SSE3", "SSSE3"}, 8, 16 * gib}, onePerSecond, false},
        {"AVX without AVX2", {{"SSE3", "AVX", "F16C"}, 8, 16 * gib}, onePerSecond, false},
        {"AVX2 without FMA", {{"AVX", "AVX2"}, 8, 16 * gib}, onePerSecond, false},
        {"ARM without dot product", {{"NEON", "ARM_FMA"}, 4, 8 * gib}, onePerSecond, false},
        {"one core", {{"AVX2", "FMA"}, 1, 8 * gib}, unmeasured, false},
        {"two cores, cost within the margin", {{"AVX2", "FMA"}, 2, 8 * gib}, onePerSecond, true},
        {"heavy model on two cores", {{"AVX2", "FMA"}, 2, 8 * gib}, fourPerSecond, false},
        {"heavy model on five cores", {{"AVX2", "FMA"}, 5, 8 * gib}, fourPerSecond, false},
        {"heavy model on six cores", {{"AVX2", "FMA"}, 6, 8 * gib}, fourPerSecond, true},
        {"unmeasured model, two cores", {{"AVX2", "FMA"}, 2, 8 * gib}, unmeasured, true},
        {"memory just enough", {{"AVX2", "FMA"}, 2, justEnough}, onePerSecond, true},
        {"memory one byte short", {{"AVX2", "FMA"}, 2, justEnough - 1}, onePerSecond, false},
        {"memory unknown", {{"AVX2", "FMA"}, 2, 0}, onePerSecond, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(generalRecogniserKeepsUp(c.machine, c.demand), c.keepsUp) << c.name;
    }
}

}  // namespace
}  // namespace transcriber
