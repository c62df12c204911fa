#include "speech/whisper/DecodeCores.h"

#include <algorithm>
#include <chrono>

namespace transcriber {
namespace {

// How often a waiting decode looks whether its side was cancelled.
constexpr auto cancelCheck = std::chrono::milliseconds(10);

}  // namespace

DecodeCores::DecodeCores(int cores, int mostPerDecode, std::function<int()> busyElsewhere,
                         std::shared_ptr<const CoreClaims> claims)
    : cores_(std::max(1, cores)),
      mostPerDecode_(std::max(1, mostPerDecode)),
      busyElsewhere_(std::move(busyElsewhere)),
      claims_(std::move(claims)),
      free_(cores_) {}

int DecodeCores::takeable() {
    const int freeOfOtherWork = free_ - busyElsewhere_();
    const bool noneOfOursRuns = free_ == cores_;
    return std::min(mostPerDecode_, std::max(freeOfOtherWork, noneOfOursRuns ? 1 : 0));
}

std::optional<DecodeCores::Lease> DecodeCores::acquire(const std::atomic<bool>& cancelled) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    waiting_.push_back(ticket);
    // Patience runs from the first refused claim: time spent behind our own decodes says nothing
    // about other calls' claims.
    std::optional<std::chrono::steady_clock::time_point> firstRefused;
    CoreClaims::Held claimed;
    int taken = 0;
    for (;;) {
        if (waiting_.front() == ticket && (taken = takeable()) > 0) {
            claimed = claims_->claim(taken);
            if (claimed.count() > 0) {
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            firstRefused = firstRefused.value_or(now);
            if (now - *firstRefused >= claimPatience) {
                break;
            }
        }
        if (cancelled) {
            waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
            changed_.notify_all();
            return std::nullopt;
        }
        changed_.wait_for(lock, cancelCheck);
    }
    waiting_.pop_front();
    taken = std::max(1, claimed.count());  // one core unclaimed once patience ran out
    free_ -= taken;
    changed_.notify_all();  // the next in line may take what is left
    return std::optional<Lease>(std::in_place, *this, taken, std::move(claimed));
}

void DecodeCores::giveBack(int cores) {
    {
        std::lock_guard lock(mutex_);
        free_ += cores;
    }
    changed_.notify_all();
}

}  // namespace transcriber
