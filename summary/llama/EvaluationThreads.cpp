#include "summary/llama/EvaluationThreads.h"

#include <algorithm>
#include <mutex>

#include "base/MachineLoad.h"
#include "engines/LiveDecodes.h"

namespace transcriber {
namespace {

// Other processes' load, read by every evaluation of the process.
struct SharedLoad {
    std::mutex mutex;
    OtherLoad otherLoad;
    const int usable = usableCores();

    static SharedLoad& instance() {
        static SharedLoad load;
        return load;
    }
};

int threadsFreeNow(int most) {
    auto& load = SharedLoad::instance();
    int busy = 0;
    {
        const std::lock_guard lock(load.mutex);
        busy = load.otherLoad.coresBusy();
    }
    return freeEvaluationThreads(most, load.usable, busy, LiveDecodes::count());
}

}  // namespace

int freeEvaluationThreads(int most, int usable, int busyElsewhere, int liveDecodes) {
    const int free = usable - std::max(0, busyElsewhere) - std::max(0, liveDecodes);
    return std::clamp(free, 1, std::max(1, most));
}

void watchLoadForEvaluations() { SharedLoad::instance(); }

int decodeOnFreeCores(llama_context* context, llama_batch batch) {
    const int own = llama_n_threads_batch(context);
    const int threads = threadsFreeNow(own);
    if (threads != own) {
        llama_set_n_threads(context, threads, threads);
    }
    const int status = llama_decode(context, batch);
    if (threads != own) {
        llama_set_n_threads(context, own, own);
    }
    return status;
}

}  // namespace transcriber
