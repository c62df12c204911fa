#pragma once

#include <cstdint>

namespace transcriber {

// Physical memory of the machine in bytes; 0 when it cannot be told. Any thread.
std::uint64_t physicalMemoryBytes();

}  // namespace transcriber
