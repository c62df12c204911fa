#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/CoreClaims.h"

namespace transcriber {

// Shares the machine's cores between the decodes of all sides. ggml's workers wait for each other
// busily at every step of a graph (a spinning barrier, no setting turns it off), so a decode with
// more threads than there are free cores collapses: a descheduled worker holds up the others,
// which spin away the time it needs (measured: a whole test call took 213 s with two threads on a
// loaded machine, 12.5 s with one). A decode therefore takes the cores neither another of our
// decodes nor other processes use, up to a per-decode limit, so a side that talks alone on an
// idle machine decodes with all of it; while none is free it waits, unless no decode of ours runs
// (then it takes one core, which has no barrier to spin at), and waiting decodes are served in
// order of arrival. Other calls' decodes, in processes of their own, are seen through the machine's
// core claims: a decode claims the cores it takes and waits while other calls hold them all (each
// call's processes wait in their own order), for at most claimPatience from its first refused
// claim, after which it takes one core unclaimed, so that a stopped process holding claims cannot
// stall every other call. Called by the sides' decoder threads.
class DecodeCores {
  public:
    // The cores taken by one decode, given back when it ends.
    class Lease {
      public:
        Lease(DecodeCores& owner, int cores, CoreClaims::Held claimed)
            : owner_(&owner), cores_(cores), claimed_(std::move(claimed)) {}
        Lease(Lease&& other) noexcept
            : owner_(other.owner_), cores_(other.cores_), claimed_(std::move(other.claimed_)) {
            other.owner_ = nullptr;
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            claimed_ = CoreClaims::Held();  // before a waiter of ours wakes to claim them
            if (owner_ != nullptr) {
                owner_->giveBack(cores_);
            }
        }
        int threads() const { return cores_; }

      private:
        DecodeCores* owner_;
        int cores_;
        CoreClaims::Held claimed_;
    };

    static constexpr std::chrono::milliseconds claimPatience{2000};

    // busyElsewhere: cores other processes keep busy now (OtherLoad::coresBusy in production),
    // called under this object's lock. claims: the machine's core claims (by default none are
    // shared, as for a process alone on the machine).
    DecodeCores(
        int cores, int mostPerDecode, std::function<int()> busyElsewhere = [] { return 0; },
        std::shared_ptr<const CoreClaims> claims = std::make_shared<const CoreClaims>());

    // Waits for at least one free core; nothing when cancelled is set while waiting.
    std::optional<Lease> acquire(const std::atomic<bool>& cancelled);

  private:
    void giveBack(int cores);
    // Cores a decode may take now; 0 means wait. Under mutex_.
    int takeable();

    const int cores_;
    const int mostPerDecode_;
    const std::function<int()> busyElsewhere_;
    const std::shared_ptr<const CoreClaims> claims_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int free_;
    std::uint64_t nextTicket_ = 0;
    std::deque<std::uint64_t> waiting_;
};

}  // namespace transcriber
