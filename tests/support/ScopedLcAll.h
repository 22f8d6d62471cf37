#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tambrel::testing {

// Sets LC_ALL in the environment for one test and restores it afterwards,
// so that what reads the user's locale from the environment sees `value`.
// POSIX only (setenv).
class ScopedLcAll {
 public:
  explicit ScopedLcAll(const char* value) {
    if (const char* old = std::getenv("LC_ALL")) old_ = old;
    setenv("LC_ALL", value, 1);
  }
  ~ScopedLcAll() {
    if (old_) {
      setenv("LC_ALL", old_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }
  ScopedLcAll(const ScopedLcAll&) = delete;
  ScopedLcAll& operator=(const ScopedLcAll&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace tambrel::testing
