#include "platform/FileSystem.h"

namespace tambrel {

Status FileSystem::ReadSharedFile(const std::string& name,
                                  std::shared_ptr<const std::string>* contents) {
  contents->reset();
  std::string bytes;
  Status status = ReadFile(name, &bytes);
  if (status.ok()) *contents = std::make_shared<const std::string>(std::move(bytes));
  return status;
}

}  // namespace tambrel
