#pragma once

#include <thread>

#include "base/SharedBytes.h"
#include "packet/Packet.h"

namespace tambrel::packet {

// Checks the records of a binary packet on a thread of its own while the
// caller does other work (a clean writes its journal, moves the file aside
// and copies the template), so that the DecodePacketInPlace of the very
// same bytes that follows takes the records as checked here instead of
// checking them again. What that decode gives is the same either way: a
// check that fails, or is stopped, leaves nothing behind, and the decode
// then checks the records itself and fails as it would have.
class PacketCheckedAhead {
 public:
  // Starts on `bytes` when they hold a binary packet of at least
  // kSmallestCheckedAhead bytes; for anything else does nothing.
  explicit PacketCheckedAhead(SharedBytes bytes);
  // Waits for the check.
  ~PacketCheckedAhead();
  PacketCheckedAhead(const PacketCheckedAhead&) = delete;
  PacketCheckedAhead& operator=(const PacketCheckedAhead&) = delete;

  // Waits for the check to end; the records checked stay for a decode of
  // the same bytes as long as this is held.
  void Wait();

  static constexpr size_t kSmallestCheckedAhead = size_t{1} << 20;

 private:
  Packet checked_;
  std::thread thread_;
};

}  // namespace tambrel::packet
