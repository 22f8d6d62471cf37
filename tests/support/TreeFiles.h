#pragma once

#include <string>

#include "packet/Packet.h"
#include "platform/FileSystem.h"

namespace tambrel::testing {

// The format index of the shipped Tree template.
inline constexpr int kTreeFormat = 2;

// Writes to `path` the shipped Tree template filled with `records` records
// (names, a model path, a height and a number each) and returns the bytes
// written. Fails the running test when the template cannot be had.
std::string WriteTreeFile(FileSystem& fs, const std::string& path, int records);

// The shipped template of `format`, where the program finds it (beside the
// running test program). Fails the running test when it cannot be read.
packet::Packet ShippedTemplate(FileSystem& fs, int format);

}  // namespace tambrel::testing
