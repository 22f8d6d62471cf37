#include "base/StopRequest.h"

#include <atomic>

namespace tambrel {
namespace {

// Only a lock-free atomic may be touched from a signal handler.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> pending_reason{0};

}  // namespace

void RequestStop(int reason) noexcept {
  if (reason <= 0) return;
  int none = 0;
  pending_reason.compare_exchange_strong(none, reason);
}

int StopRequested() noexcept { return pending_reason.load(std::memory_order_relaxed); }

void ClearStopRequest() noexcept { pending_reason.store(0); }

}  // namespace tambrel
