#include "engines/LiveDecodes.h"

#include <chrono>
#include <thread>

namespace transcriber {
namespace {

std::atomic<int> running{0};

// Short beside a decode (a few hundred milliseconds), long beside a step of background work.
constexpr auto lookAgainAfter = std::chrono::milliseconds(2);

}  // namespace

LiveDecodes::Running::Running() { running.fetch_add(1); }

LiveDecodes::Running::~Running() { running.fetch_sub(1); }

void LiveDecodes::waitWhileAnyRuns(const std::atomic<bool>& stop) {
    while (running.load() > 0 && !stop.load()) {
        std::this_thread::sleep_for(lookAgainAfter);
    }
}

int LiveDecodes::count() { return running.load(); }

}  // namespace transcriber
