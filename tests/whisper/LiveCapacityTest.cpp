#include <gtest/gtest.h>

#include "speech/whisper/LiveCapacity.h"

namespace transcriber {
namespace {

constexpr std::uint64_t gib = 1ULL << 30;
constexpr std::uint64_t smallModel = 190'085'487;  // whisper small, 5-bit

TEST(LiveCapacity, GeneralRecogniserNeedsFastVectorsTwoCoresAndMemoryForModelAndTwoStates) {
    const std::uint64_t justEnough = smallModel + 2 * generalStateBytes + processReserveBytes;
    const struct {
        const char* name;
        MachineCapacity machine;
        bool keepsUp;
    } cases[] = {
        {"x86-64-v3 laptop", {{"SSE3", "AVX", "AVX2", "FMA", "F16C"}, 4, 8 * gib}, true},
        {"AVX-512 server", {{"AVX2", "FMA", "AVX512", "AVX512_VNNI"}, 16, 64 * gib}, true},
        {"ARM with dot product", {{"NEON", "ARM_FMA", "DOTPROD"}, 4, 8 * gib}, true},
        {"SSE4.2 only", {{"SSE3", "SSSE3"}, 8, 16 * gib}, false},
        {"AVX without AVX2", {{"SSE3", "AVX", "F16C"}, 8, 16 * gib}, false},
        {"AVX2 without FMA", {{"AVX", "AVX2"}, 8, 16 * gib}, false},
        {"ARM without dot product", {{"NEON", "ARM_FMA"}, 4, 8 * gib}, false},
        {"one core", {{"AVX2", "FMA"}, 1, 8 * gib}, false},
        {"memory just enough", {{"AVX2", "FMA"}, 2, justEnough}, true},
        {"memory one byte short", {{"AVX2", "FMA"}, 2, justEnough - 1}, false},
        {"memory unknown", {{"AVX2", "FMA"}, 2, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(generalRecogniserKeepsUp(c.machine, smallModel), c.keepsUp) << c.name;
    }
}

}  // namespace
}  // namespace transcriber
