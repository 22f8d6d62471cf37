#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tambrel {

// Bytes read from a file (or made in memory) for any number of readers:
// held in a string of their own, or mapped from the file they were read
// from, they never change while anyone holds them, whatever becomes of
// that file. A file system hands them out (FileSystem::ReadSharedFile); a
// packet read in place keeps them.
class HeldBytes {
 public:
  virtual ~HeldBytes() = default;
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;

  std::string_view view() const { return view_; }
  const char* data() const { return view_.data(); }
  size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }

  // False when the bytes may no longer be those that were read: a mapping
  // of a file whose lease the system took back before it could be copied,
  // or whose file was cut under it. Bytes in memory of their own are
  // always as read. A caller that acts on what it read asks this once it
  // has used them.
  virtual bool StillAsRead() const { return true; }

 protected:
  HeldBytes() = default;
  // The bytes shown: set once, by the constructor of the one that holds
  // them.
  void Show(std::string_view bytes) { view_ = bytes; }

 private:
  std::string_view view_;
};

using SharedBytes = std::shared_ptr<const HeldBytes>;

// `bytes`, held in the string itself (moved, not copied).
SharedBytes HoldBytes(std::string bytes);

}  // namespace tambrel
