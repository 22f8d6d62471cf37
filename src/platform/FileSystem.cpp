/*
 * Turns a plain whole-file read into shared bytes.
 */
#include "platform/FileSystem.h"

namespace tambrel {

Status FileSystem::ReadSharedFile(const std::string& name, SharedBytes* contents) {
  // Cleared first so a failure leaves null, not earlier bytes.
  contents->reset();
  std::string bytes;
  Status status = ReadFile(name, &bytes);
  if (status.ok()) *contents = HoldBytes(std::move(bytes));
  return status;
}

}  // namespace tambrel
