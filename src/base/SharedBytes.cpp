/*
 * Turns a string into shared, read-only bytes by moving it, without a copy.
 */
#include "base/SharedBytes.h"

#include <utility>

namespace tambrel {
namespace {

class StringBytes final : public HeldBytes {
 public:
  // Shows the member, since the parameter ends with the constructor.
  explicit StringBytes(std::string bytes) : bytes_(std::move(bytes)) { Show(bytes_); }

 private:
  std::string bytes_;
};

}  // namespace

SharedBytes HoldBytes(std::string bytes) {
  return std::make_shared<const StringBytes>(std::move(bytes));
}

}  // namespace tambrel
