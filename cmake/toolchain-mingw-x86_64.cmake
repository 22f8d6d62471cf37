# Cross build of the Windows program with MinGW-w64 (x86_64). The posix
# thread model compilers: the win32 one of GCC 12 has no std::thread or
# std::mutex. -static links the C++ and winpthread runtimes in, so the
# programs import only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER   x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# 64-bit Wine runs the tests; no 32-bit code can start on this kernel, so
# the i686 toolchain names no emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
