#pragma once

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

namespace tambrel::tools {

// Makes standard output and standard error pass bytes through unchanged, as
// they do on POSIX systems. On Windows they start in text mode, which turns
// every "\n" into "\r\n": the reports would end their lines differently per
// system, and the CSV dump's "\r\n" would become "\r\r\n". Call before
// anything is written; a stream that cannot change mode stays as it was.
inline void UseBinaryStandardStreams() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

}  // namespace tambrel::tools
