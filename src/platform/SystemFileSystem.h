#pragma once

#include <memory>

#include "platform/FileSystem.h"
#ifdef _WIN32
#include "platform/WindowsFileSystem.h"
#else
#include "platform/PosixFileSystem.h"
#endif

namespace tambrel {

// The file functions of the system the program was built for: the POSIX
// calls on Linux, the wide Win32 file functions on Windows. Programs and
// tests name this type (or call MakeSystemFileSystem) so that one source
// serves both systems.
#ifdef _WIN32
using SystemFileSystem = WindowsFileSystem;
#else
using SystemFileSystem = PosixFileSystem;
#endif

// A new SystemFileSystem; it holds no state, so any number may coexist.
inline std::unique_ptr<FileSystem> MakeSystemFileSystem() {
  return std::make_unique<SystemFileSystem>();
}

}  // namespace tambrel
