/*
 * Gives a test a folder of its own and simple means to list, read and write files. Entries,
 * ReadBytes and WriteBytes turn their UTF-8 names into paths through PathOf. A folder that cannot
 * be made ends the whole process, while a failed read or write only fails the running test.
 */
#include "support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace tambrel::testing {

// create_directory reports whether it made the folder, so a name another
// run took is skipped, never shared; mkdtemp is not on every system.
TempFolder::TempFolder() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    // A 32-bit value gives eight hex digits, which with the closing null take 9 of the 16 bytes.
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    const std::filesystem::path candidate = base / ("tambrel-test-" + std::string(suffix));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      // In the system's own spelling (UTF-8), which is how its full paths
      // come back from the file layer.
      const std::u8string spelled = candidate.u8string();
      path_.assign(spelled.begin(), spelled.end());
      return;
    }
    // A folder already standing under the name gives false without an error, and the loop draws
    // another suffix.
    if (error) {
      std::fprintf(stderr, "cannot make %s: %s\n", candidate.string().c_str(),
                   error.message().c_str());
      std::abort();
    }
  }
  std::fputs("no free name for a temporary folder\n", stderr);
  std::abort();
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; give the owner its rights back.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_directory(ignored)) {
      // The rights are added before the iterator moves on, so it can then enter a folder that was
      // unreadable until now.
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Join(std::string_view name) const {
#ifdef _WIN32
  return path_ + "\\" + std::string(name);
#else
  return path_ + "/" + std::string(name);
#endif
}

std::vector<std::string> TempFolder::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf(path_))) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  // A directory iterator promises no order; sorting lets tests compare the list with a fixed one.
  std::sort(names.begin(), names.end());
  return names;
}

std::filesystem::path PathOf(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream bytes;
  // An empty file sets the fail bit on `bytes`, as nothing is inserted, but str() still gives the
  // empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open or write leaves its mark on the stream, so this one check after the flush
  // reports those too.
  if (!out.flush()) ADD_FAILURE() << "cannot write " << path;
}

}  // namespace tambrel::testing
