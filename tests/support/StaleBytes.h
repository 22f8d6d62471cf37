#pragma once

#include <string>
#include <utility>

#include "base/SharedBytes.h"

namespace tambrel::testing {

// Bytes held in memory that can be made to say they are no longer as
// read, as a mapping of a file whose lease was lost says.
class StaleBytes final : public HeldBytes {
 public:
  explicit StaleBytes(std::string bytes) : bytes_(std::move(bytes)) { Show(bytes_); }

  bool StillAsRead() const override { return still_as_read_; }
  // Const, as the bytes are shared as const: only what they say changes.
  void SetStillAsRead(bool still) const { still_as_read_ = still; }

 private:
  std::string bytes_;
  mutable bool still_as_read_ = true;
};

}  // namespace tambrel::testing
