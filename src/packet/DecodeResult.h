#pragma once

#include <cstddef>
#include <string>

namespace tambrel::packet {

// The outcome of decoding a packet. A failure names one specific defect and
// where it is: the byte offset for the binary form, the line and column (both
// from 1) for the XML form.
struct DecodeResult {
  bool ok = true;
  std::string reason;  // short and specific, e.g. "record count runs past the end"
  size_t offset = 0;   // binary: byte offset of the defect
  int line = 0;        // XML: 0 when not known
  int column = 0;

  static DecodeResult Ok() { return {}; }
  static DecodeResult AtOffset(std::string reason, size_t offset) {
    return {false, std::move(reason), offset, 0, 0};
  }
  static DecodeResult AtLine(std::string reason, int line, int column) {
    return {false, std::move(reason), 0, line, column};
  }

  // "REASON at byte N" or "REASON at line L, column C"; empty when ok.
  std::string Describe() const {
    if (ok) return {};
    if (line > 0) {
      return reason + " at line " + std::to_string(line) + ", column " + std::to_string(column);
    }
    return reason + " at byte " + std::to_string(offset);
  }
};

}  // namespace tambrel::packet
