#pragma once

#include <exception>

namespace tambrel::ui {

// The silent exception: raised to leave a handler without a word. The
// application's default error report shows nothing for it.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace tambrel::ui
