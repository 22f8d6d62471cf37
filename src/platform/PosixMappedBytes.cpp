#include "platform/PosixMappedBytes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

namespace tambrel {
namespace {

// The lease notice; asked for explicitly (F_SETSIG) so that the handler
// learns the descriptor.
constexpr int kLeaseSignal = SIGIO;

// A mapping the handlers may have to act on. The lease handler owns a slot
// while `state` is kBusy; the holder frees it only from kLive or kPrivate.
enum SlotState : int { kFree, kClaimed, kLive, kBusy, kPrivate, kClosing };

struct Slot {
  std::atomic<int> state{kFree};
  std::atomic<int> fd{-1};
  std::atomic<char*> address{nullptr};
  std::atomic<size_t> length{0};
  // Pages of the file were gone when read (it was cut while the lease was
  // not held): zeros stand in for them.
  std::atomic<bool> damaged{false};
  bool leased = false;
  bool vouched_without_lease = false;  // MapWithoutLeaseForTesting
};

constexpr size_t kSlots = 32;
std::array<Slot, kSlots> g_slots;
struct sigaction g_previous_lease;
struct sigaction g_previous_bus;
std::once_flag g_installed;
bool g_install_failed = false;

// Puts a private copy of the mapping in its place: fresh memory with the
// same bytes, moved over the same addresses in one call, so that a reader
// meets either the file's page or the copy, never a gap. (Pages merely
// written over would not do: a file cut short takes even those back.) Only
// system calls and a copy: safe in a signal handler.
bool MakePrivate(char* address, size_t length) {
  void* copy = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (copy == MAP_FAILED) return false;
  std::memcpy(copy, address, length);
  if (::mprotect(copy, length, PROT_READ) != 0 ||
      ::mremap(copy, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, address) == MAP_FAILED) {
    ::munmap(copy, length);
    return false;
  }
  return true;
}

// Answers a lease break on `slot`: the copy, then the lease let go. Not
// copied (no memory), the lease stays, and the other program waits for the
// system's own limit or for the holder to let go.
void AnswerBreak(Slot& slot) {
  int live = kLive;
  if (!slot.state.compare_exchange_strong(live, kBusy, std::memory_order_acq_rel)) return;
  const bool copied = MakePrivate(slot.address.load(), slot.length.load());
  if (copied) ::fcntl(slot.fd.load(), F_SETLEASE, F_UNLCK);
  slot.state.store(copied ? kPrivate : kLive, std::memory_order_release);
}

void PassOn(const struct sigaction& previous, int signal, siginfo_t* info, void* context) {
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    if (previous.sa_sigaction != nullptr) previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
             previous.sa_handler != nullptr) {
    previous.sa_handler(signal);
  }
}

void OnLeaseBreak(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const int fd = info != nullptr ? info->si_fd : -1;
  bool ours = false;
  for (Slot& slot : g_slots) {
    if (fd < 0 || slot.fd.load(std::memory_order_acquire) != fd) continue;
    ours = true;
    AnswerBreak(slot);
  }
  if (!ours) PassOn(g_previous_lease, signal, info, context);
  errno = saved_errno;
}

// A read past the end of a file cut under its mapping: the rest of the
// mapping becomes zeros, the mapping is marked damaged, and the read goes
// on. A fault anywhere else is the handler's there was before, or kills as
// it would have.
void OnBusError(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const auto* at = static_cast<const char*>(info != nullptr ? info->si_addr : nullptr);
  for (Slot& slot : g_slots) {
    char* address = slot.address.load(std::memory_order_acquire);
    const size_t length = slot.length.load(std::memory_order_acquire);
    if (address == nullptr || at < address || at >= address + length) continue;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t from = static_cast<size_t>(at - address) / page * page;
    if (::mmap(address + from, length - from, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS,
               -1, 0) != MAP_FAILED) {
      slot.damaged.store(true, std::memory_order_release);
      errno = saved_errno;
      return;
    }
  }
  if ((g_previous_bus.sa_flags & SA_SIGINFO) != 0 ||
      (g_previous_bus.sa_handler != SIG_DFL && g_previous_bus.sa_handler != SIG_IGN)) {
    PassOn(g_previous_bus, signal, info, context);
  } else {
    // The default action, taken when the fault comes again on return.
    ::signal(SIGBUS, SIG_DFL);
  }
  errno = saved_errno;
}

void InstallHandlers() {
  struct sigaction action = {};
  action.sa_sigaction = OnLeaseBreak;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  struct sigaction bus = {};
  bus.sa_sigaction = OnBusError;
  bus.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&bus.sa_mask);
  g_install_failed = ::sigaction(kLeaseSignal, &action, &g_previous_lease) != 0 ||
                     ::sigaction(SIGBUS, &bus, &g_previous_bus) != 0;
}

Slot* ClaimSlot() {
  for (Slot& slot : g_slots) {
    int free = kFree;
    if (slot.state.compare_exchange_strong(free, kClaimed, std::memory_order_acq_rel)) {
      return &slot;
    }
  }
  return nullptr;
}

void Release(Slot& slot) {
  slot.fd.store(-1, std::memory_order_release);
  slot.address.store(nullptr, std::memory_order_release);
  slot.length.store(0, std::memory_order_release);
  slot.damaged.store(false, std::memory_order_release);
  slot.leased = false;
  slot.vouched_without_lease = false;
  slot.state.store(kFree, std::memory_order_release);
}

class MappedBytes final : public HeldBytes {
 public:
  MappedBytes(Slot& slot, int fd) : slot_(slot), fd_(fd) {
    Show(std::string_view(slot.address.load(), slot.length.load()));
  }

  ~MappedBytes() override {
    // Waits out a lease handler at work on this mapping, then keeps it away.
    for (;;) {
      int state = slot_.state.load(std::memory_order_acquire);
      if (state == kBusy) continue;
      if (slot_.state.compare_exchange_weak(state, kClosing, std::memory_order_acq_rel)) break;
    }
    ::munmap(slot_.address.load(), slot_.length.load());
    if (slot_.leased) ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    ::close(fd_);
    Release(slot_);
  }

  bool StillAsRead() const override {
    if (slot_.damaged.load(std::memory_order_acquire)) return false;
    if (slot_.state.load(std::memory_order_acquire) == kPrivate) return true;
    // Still the file's pages: as read while the lease holds. A lease the
    // system took back (a break not answered in time) may have let a
    // writer in.
    if (slot_.vouched_without_lease) return true;
    return slot_.leased && ::fcntl(fd_, F_GETLEASE) == F_RDLCK;
  }

 private:
  Slot& slot_;
  int fd_;
};

SharedBytes Map(int fd, size_t size, bool lease) {
  if (size == 0) return nullptr;
  std::call_once(g_installed, InstallHandlers);
  if (g_install_failed) return nullptr;
  Slot* slot = ClaimSlot();
  if (slot == nullptr) return nullptr;
  // The notice names the descriptor; the lease is refused while anyone has
  // the file open for writing.
  if (lease &&
      (::fcntl(fd, F_SETSIG, kLeaseSignal) != 0 || ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0)) {
    ::fcntl(fd, F_SETSIG, 0);
    Release(*slot);
    return nullptr;
  }
  // Under the lease nothing changes the file: its size now is what is mapped.
  struct stat info;
  void* address = MAP_FAILED;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<size_t>(info.st_size) == size) {
    address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  }
  if (address == MAP_FAILED) {
    if (lease) {
      ::fcntl(fd, F_SETLEASE, F_UNLCK);
      ::fcntl(fd, F_SETSIG, 0);
    }
    Release(*slot);
    return nullptr;
  }
  slot->leased = lease;
  slot->vouched_without_lease = !lease;
  slot->address.store(static_cast<char*>(address), std::memory_order_release);
  slot->length.store(size, std::memory_order_release);
  slot->fd.store(lease ? fd : -1, std::memory_order_release);
  slot->state.store(kLive, std::memory_order_release);
  auto bytes = std::make_shared<const MappedBytes>(*slot, fd);
  // A notice that came before the slot was live found nothing to copy: a
  // lease being broken no longer reads as held, and is answered here.
  if (lease && ::fcntl(fd, F_GETLEASE) != F_RDLCK) AnswerBreak(*slot);
  return bytes;
}

}  // namespace

SharedBytes MapUnderReadLease(int fd, size_t size) { return Map(fd, size, /*lease=*/true); }

SharedBytes MapWithoutLeaseForTesting(int fd, size_t size) {
  return Map(fd, size, /*lease=*/false);
}

size_t MappedUnderLeaseNow() {
  size_t count = 0;
  for (const Slot& slot : g_slots) {
    const int state = slot.state.load(std::memory_order_acquire);
    if (slot.leased && (state == kLive || state == kBusy || state == kPrivate)) ++count;
  }
  return count;
}

size_t MappedAndMadePrivateNow() {
  size_t count = 0;
  for (const Slot& slot : g_slots) {
    if (slot.state.load(std::memory_order_acquire) == kPrivate) ++count;
  }
  return count;
}

}  // namespace tambrel
