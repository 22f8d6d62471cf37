#pragma once

#include <stdexcept>
#include <string>

namespace tambrel::dataset {

// The one exception type of the dataset layer. Its message is the exact text
// the program reports (for example "Field 'Nome' must have a value").
class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tambrel::dataset
