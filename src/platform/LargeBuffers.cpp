#include "platform/LargeBuffers.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tambrel {

void AdviseLargeBuffer(void* data, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLargePage = uintptr_t{1} << 21;
  if (size < 4 * kLargePage) return;
  // Only whole large pages inside the buffer can be advised.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLargePage - 1);
  if (end > begin) {
    // Refused advice (an older system, large pages off) changes nothing.
    (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)size;
#endif
}

void ReserveLarge(std::string* text, size_t bytes) {
  text->reserve(bytes);
  AdviseLargeBuffer(text->data(), text->capacity());
}

}  // namespace tambrel
