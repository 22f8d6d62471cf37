#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/Terminal.h"

namespace tambrel {
namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// The length of the start of `text` that ends on a whole UTF-8 sequence: a
// sequence cut at the end of one write is kept for the next.
size_t WholeSequencesLength(const std::string& text) {
  const size_t size = text.size();
  // A sequence is at most 4 bytes: its lead byte is among the last 4.
  for (size_t back = 1; back <= 4 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2
                        : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
    return back < length ? size - back : size;
  }
  return size;  // no lead byte: not UTF-8; written as it is, replaced
}

// A stream buffer that writes its UTF-8 bytes to a console as UTF-16. It
// holds them until a line ends or the stream is flushed.
class ConsoleBuffer final : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_.push_back(traits_type::to_char_type(c));
    if (c == '\n' && sync() != 0) return traits_type::eof();
    return c;
  }

  std::streamsize xsputn(const char* data, std::streamsize size) override {
    pending_.append(data, static_cast<size_t>(size));
    if (pending_.find('\n') != std::string::npos && sync() != 0) return 0;
    return size;
  }

  int sync() override {
    const size_t whole = WholeSequencesLength(pending_);
    if (whole == 0) return 0;
    const int units = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole),
                                          nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole), wide.data(), units);
    pending_.erase(0, whole);
    // In pieces: old consoles refuse one write past a buffer of their own.
    constexpr size_t kPiece = 8192;
    for (size_t at = 0; at < wide.size(); at += kPiece) {
      const DWORD count = static_cast<DWORD>(std::min(kPiece, wide.size() - at));
      DWORD written = 0;
      if (WriteConsoleW(console_, wide.data() + at, count, &written, nullptr) == 0) return -1;
    }
    return 0;
  }

 private:
  HANDLE console_;
  std::string pending_;
};

void UseConsoleFor(std::ostream& stream, DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (!IsConsole(handle)) return;
  stream.flush();
  // Never freed: the standard streams may be written to until the very end
  // of the program, static destructors included.
  stream.rdbuf(new ConsoleBuffer(handle));
}

}  // namespace

// Only a console has a console mode: _isatty would also take the null
// device for a terminal.
bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void WriteConsolesInUtf16() {
  UseConsoleFor(std::cout, STD_OUTPUT_HANDLE);
  UseConsoleFor(std::cerr, STD_ERROR_HANDLE);
}

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace tambrel
