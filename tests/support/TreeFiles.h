#pragma once

#include <string>

#include "platform/FileSystem.h"

namespace tambrel::testing {

// The format index of the shipped Tree template.
inline constexpr int kTreeFormat = 2;

// Writes to `path` the shipped Tree template filled with `records` records
// (names, a model path, a height and a number each) and returns the bytes
// written. Fails the running test when the template cannot be had.
std::string WriteTreeFile(FileSystem& fs, const std::string& path, int records);

}  // namespace tambrel::testing
