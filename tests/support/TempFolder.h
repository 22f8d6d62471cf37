#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tambrel::testing {

// A fresh folder under the system's temporary folder, removed with all its
// content when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // `path()` joined with a name inside the folder, with the system's
  // separator (a name may hold more separators of either kind).
  std::string Join(std::string_view name) const;
  // The names (UTF-8) of the entries directly inside, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

// The path named by the UTF-8 text `name`, on every system (a narrow string
// means the ANSI code page to the Windows C++ library).
std::filesystem::path PathOf(const std::string& name);

// Whole-file helpers for test set-up and checks, independent of the code under
// test. A file that cannot be read or written fails the running test.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, std::string_view bytes);

}  // namespace tambrel::testing
