#include "summary/platform/IdlePriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace transcriber {

void runAtIdlePriority() {
    // Both act on the calling thread alone: Linux schedules threads, not processes.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, thread, 19);
    sched_param parameters{};
    parameters.sched_priority = 0;
    sched_setscheduler(0, SCHED_IDLE, &parameters);
}

}  // namespace transcriber
