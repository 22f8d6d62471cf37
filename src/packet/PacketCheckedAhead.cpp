#include "packet/PacketCheckedAhead.h"

#include <utility>

#include "packet/BinaryCodec.h"
#include "packet/BinaryFormat.h"

namespace tambrel::packet {

PacketCheckedAhead::PacketCheckedAhead(SharedBytes bytes) {
  if (bytes == nullptr || bytes->size() < kSmallestCheckedAhead ||
      !bytes->view().starts_with(kBinarySignature)) {
    return;
  }
  thread_ = std::thread([this, held = std::move(bytes)] {
    try {
      // Remembered by the decoder while `checked_` holds the records.
      (void)DecodeBinary(held, &checked_);
    } catch (...) {
      // Out of memory, say: the decode that follows checks for itself.
      checked_ = Packet();
    }
  });
}

PacketCheckedAhead::~PacketCheckedAhead() { Wait(); }

void PacketCheckedAhead::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace tambrel::packet
