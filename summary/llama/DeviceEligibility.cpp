#include "summary/llama/DeviceEligibility.h"

#include "engines/CpuBackend.h"

namespace transcriber {

namespace {

constexpr std::uint64_t computeMargin = 512ULL * 1024 * 1024;
constexpr std::uint64_t bytesPerCacheValue = 2;  // the key-value cache holds 16-bit floats

}  // namespace

std::uint64_t requiredMemoryBytes(const ModelFileInfo& model, int contextTokens) {
    const auto cacheBytes = model.layers * model.keyValueWidth *
                            static_cast<std::uint64_t>(contextTokens) * bytesPerCacheValue;
    return model.fileBytes + cacheBytes + computeMargin;
}

bool cpuRunsEngine() { return cpuBackend().has_value(); }

}  // namespace transcriber
