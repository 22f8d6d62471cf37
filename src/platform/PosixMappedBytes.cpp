#include "platform/PosixMappedBytes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace tambrel {
namespace {

// The lease notice; asked for explicitly (F_SETSIG) so that the handler
// learns the descriptor.
constexpr int kLeaseSignal = SIGIO;

// A mapping the handler may have to make private. The handler owns a slot
// while `state` is kBusy; the holder frees it only from kLive or kPrivate.
enum SlotState : int { kFree, kClaimed, kLive, kBusy, kPrivate, kClosing };

struct Slot {
  std::atomic<int> state{kFree};
  std::atomic<int> fd{-1};
  char* address = nullptr;
  size_t length = 0;
};

constexpr size_t kSlots = 32;
std::array<Slot, kSlots> g_slots;
struct sigaction g_previous;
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

void OnLeaseBreak(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const int fd = info != nullptr ? info->si_fd : -1;
  bool ours = false;
  for (Slot& slot : g_slots) {
    if (slot.fd.load(std::memory_order_acquire) != fd || fd < 0) continue;
    int live = kLive;
    if (!slot.state.compare_exchange_strong(live, kBusy, std::memory_order_acq_rel)) {
      // Made private already, or being let go: the lease goes with it.
      ours = true;
      continue;
    }
    ours = true;
    if (MakePrivate(slot.address, slot.length)) {
      ::fcntl(fd, F_SETLEASE, F_UNLCK);
      slot.state.store(kPrivate, std::memory_order_release);
    } else {
      // Not copied: the lease stays, and the other program waits for the
      // system's own limit or for the holder to let go.
      slot.state.store(kLive, std::memory_order_release);
    }
  }
  if (!ours) {
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
      g_previous.sa_sigaction(signal, info, context);
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN &&
               g_previous.sa_handler != nullptr) {
      g_previous.sa_handler(signal);
    }
  }
  errno = saved_errno;
}

void InstallHandler() {
  struct sigaction action = {};
  action.sa_sigaction = OnLeaseBreak;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  g_install_failed = ::sigaction(kLeaseSignal, &action, &g_previous) != 0;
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
  slot.address = nullptr;
  slot.length = 0;
  slot.state.store(kFree, std::memory_order_release);
}

class MappedBytes final : public HeldBytes {
 public:
  MappedBytes(Slot& slot, int fd) : slot_(slot), fd_(fd) {
    Show(std::string_view(slot.address, slot.length));
  }

  ~MappedBytes() override {
    // Waits out a handler at work on this mapping, then keeps it away.
    for (;;) {
      int state = slot_.state.load(std::memory_order_acquire);
      if (state == kBusy) continue;
      if (slot_.state.compare_exchange_weak(state, kClosing, std::memory_order_acq_rel)) break;
    }
    ::munmap(slot_.address, slot_.length);
    ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    ::close(fd_);
    Release(slot_);
  }

 private:
  Slot& slot_;
  int fd_;
};

}  // namespace

SharedBytes MapUnderReadLease(int fd, size_t size) {
  if (size == 0) return nullptr;
  std::call_once(g_installed, InstallHandler);
  if (g_install_failed) return nullptr;
  Slot* slot = ClaimSlot();
  if (slot == nullptr) return nullptr;
  // The notice names the descriptor; the lease is refused while anyone has
  // the file open for writing.
  if (::fcntl(fd, F_SETSIG, kLeaseSignal) != 0 || ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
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
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::fcntl(fd, F_SETSIG, 0);
    Release(*slot);
    return nullptr;
  }
  slot->address = static_cast<char*>(address);
  slot->length = size;
  slot->fd.store(fd, std::memory_order_release);
  slot->state.store(kLive, std::memory_order_release);
  auto bytes = std::make_shared<const MappedBytes>(*slot, fd);
  // A notice that came before the slot was live found nothing to copy: a
  // lease being broken no longer reads as held, and is answered here.
  if (::fcntl(fd, F_GETLEASE) != F_RDLCK) {
    int live = kLive;
    if (slot->state.compare_exchange_strong(live, kBusy, std::memory_order_acq_rel)) {
      const bool copied = MakePrivate(slot->address, slot->length);
      if (copied) ::fcntl(fd, F_SETLEASE, F_UNLCK);
      // Not copied: the lease stays until the bytes go, as in the handler.
      slot->state.store(copied ? kPrivate : kLive, std::memory_order_release);
    }
  }
  return bytes;
}

size_t MappedUnderLeaseNow() {
  size_t count = 0;
  for (const Slot& slot : g_slots) {
    const int state = slot.state.load(std::memory_order_acquire);
    if (state == kLive || state == kBusy || state == kPrivate) ++count;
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
