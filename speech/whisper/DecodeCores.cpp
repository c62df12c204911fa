#include "speech/whisper/DecodeCores.h"

#include <algorithm>
#include <chrono>

namespace transcriber {
namespace {

// How often a waiting decode looks whether its side was cancelled.
constexpr auto cancelCheck = std::chrono::milliseconds(10);

}  // namespace

DecodeCores::DecodeCores(int cores, int mostPerDecode)
    : mostPerDecode_(std::max(1, mostPerDecode)), free_(std::max(1, cores)) {}

std::optional<DecodeCores::Lease> DecodeCores::acquire(const std::atomic<bool>& cancelled) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    waiting_.push_back(ticket);
    while (!(waiting_.front() == ticket && free_ > 0)) {
        if (cancelled) {
            waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
            changed_.notify_all();
            return std::nullopt;
        }
        changed_.wait_for(lock, cancelCheck);
    }
    waiting_.pop_front();
    const int taken = std::min(free_, mostPerDecode_);
    free_ -= taken;
    changed_.notify_all();  // the next in line may take what is left
    return std::optional<Lease>(std::in_place, *this, taken);
}

void DecodeCores::giveBack(int cores) {
    {
        std::lock_guard lock(mutex_);
        free_ += cores;
    }
    changed_.notify_all();
}

}  // namespace transcriber
