#pragma once

#include <string>

#include "base/Status.h"

namespace tambrel {

// Windows' rules for names, as pure functions, so that both systems build
// and test them: the Windows file functions apply them, and the tests'
// strict model of Windows does too.

// Fails with kInvalidArgument when Windows reserves the last part of `name`:
// a device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, COM¹-COM³ and
// LPT¹-LPT³, in any case, with
// or without an extension), which a file call would take for the device, or
// a name ending in a dot or a blank, which Windows silently drops so that the
// call would reach another file. The reason names the part and the rule.
Status CheckWindowsName(const std::string& name);

// Which of those rules the last part of `name` breaks, for a message that
// says what to fix.
enum class WindowsNameProblem {
  kNone,
  kDeviceName,        // CON, NUL, COM1, LPT1 ..., with or without an extension
  kEndsInDotOrBlank,  // Windows would drop the dot or the blank
};
WindowsNameProblem WindowsNameProblemOf(const std::string& name);

// The classic length limit of a Windows path, the terminating NUL included:
// a longer path fails unless it is in the long-path form.
inline constexpr size_t kClassicPathLimit = 260;

// The longest part of a Windows path (a file or folder name) and the longest
// path in the long-path form, both in UTF-16 units.
inline constexpr size_t kLongestNamePart = 255;
inline constexpr size_t kLongestPath = 32767;

// `full_path` (an absolute path with backslashes, as GetFullPathName gives
// it) in the long-path form ("\\?\C:\..." or "\\?\UNC\server\share\...")
// when it is too long for the classic limit; unchanged when it fits, is
// already in that form, or is a device path ("\\.\").
std::wstring LongPathForm(const std::wstring& full_path);

}  // namespace tambrel
