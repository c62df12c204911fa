// Prints the CPU backend this processor gets, the way the tool loads it, as one JSON line
// {"variant":"haswell","features":["AVX2",...]}; status 1 and {"variant":null} when none runs here.
// The emulated processor tests run it to see which variant the loader chose.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engines/CpuBackend.h"

int main() {
    const auto& backend = transcriber::cpuBackend();
    nlohmann::json line{{"variant", nullptr}};
    if (backend) {
        line = {{"variant", backend->variant}, {"features", backend->features}};
    }
    std::puts(line.dump().c_str());
    return backend ? 0 : 1;
}
