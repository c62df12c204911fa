#include "engines/EngineMemory.h"

#include <sys/mman.h>
#include <sys/resource.h>

namespace transcriber {

bool addressSpaceAvailable(std::uint64_t bytes) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return true;
    }
    // Mapping the range without access or backing costs nothing but address space, which is
    // exactly what the limit counts.
    void* probe =
        ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) {
        return false;
    }
    ::munmap(probe, bytes);
    return true;
}

}  // namespace transcriber
