/*
 * Judges the last part of a name by Windows' rules and brings long paths into the form Windows
 * accepts, using string work alone. WindowsNameProblemOf makes the decision, and CheckWindowsName
 * turns its answer into a message, so the two cannot disagree. LongPathForm stands apart and
 * checks no names.
 */
#include "platform/PathRules.h"

#include <array>
#include <string_view>

#include "base/Ascii.h"
#include "platform/PathParts.h"

namespace tambrel {
namespace {

constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
constexpr std::array<std::string_view, 2> kNumberedDevices = {"COM", "LPT"};

// The superscript digits one, two and three in UTF-8: Windows reserves
// COM¹ to LPT³ too.
constexpr std::array<std::string_view, 3> kSuperscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

bool IsDeviceName(std::string_view stem) {
  for (std::string_view device : kDevices) {
    if (EqualsIgnoringAsciiCase(stem, device)) return true;
  }
  for (std::string_view superscript : kSuperscripts) {
    // Each superscript is two bytes in UTF-8, so "COM¹" is five bytes long and would fail the
    // four-byte test below. The size is compared first, which keeps substr(3) within the stem.
    if (stem.size() == 3 + superscript.size() && stem.substr(3) == superscript) {
      for (std::string_view device : kNumberedDevices) {
        if (EqualsIgnoringAsciiCase(stem.substr(0, 3), device)) return true;
      }
    }
  }
  // "COM1" to "COM9" pass; "COM0", "COM" and "COM10" are ordinary names.
  if (stem.size() != 4 || stem[3] < '1' || stem[3] > '9') return false;
  for (std::string_view device : kNumberedDevices) {
    if (EqualsIgnoringAsciiCase(stem.substr(0, 3), device)) return true;
  }
  return false;
}

}  // namespace

namespace {

// "C:NUL" gives "NUL", a name without a separator is returned whole, and "dir/" gives an empty
// part. The result points into `name`, which must outlive it.
std::string_view LastPart(const std::string& name) {
  const size_t separator = name.find_last_of(kWindowsFolderEnds);
  return separator == std::string::npos ? std::string_view(name)
                                        : std::string_view(name).substr(separator + 1);
}

// "NUL.kxd" and "nul .txt" reach the device too: what counts is the part
// before the first dot, without the blanks that end it.
std::string_view DeviceStem(std::string_view last) {
  std::string_view stem = last.substr(0, last.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  return stem;
}

}  // namespace

WindowsNameProblem WindowsNameProblemOf(const std::string& name) {
  const std::string_view last = LastPart(name);
  if (last.empty()) return WindowsNameProblem::kNone;  // a folder's name: the file checks refuse it
  // Tested before the device names, so "NUL." is reported for its dot. "." and ".." end in a dot
  // too but are folder references, not names Windows would shorten.
  if (last.back() == '.' || last.back() == ' ') {
    if (last == "." || last == "..") return WindowsNameProblem::kNone;
    return WindowsNameProblem::kEndsInDotOrBlank;
  }
  if (IsDeviceName(DeviceStem(last))) return WindowsNameProblem::kDeviceName;
  return WindowsNameProblem::kNone;
}

Status CheckWindowsName(const std::string& name) {
  const std::string last(LastPart(name));
  switch (WindowsNameProblemOf(name)) {
    case WindowsNameProblem::kEndsInDotOrBlank:
      return Status::InvalidArgument("the name \"" + last +
                                     "\" ends in a dot or a blank, which Windows drops");
    case WindowsNameProblem::kDeviceName:
      return Status::InvalidArgument("the name \"" + last +
                                     "\" is reserved by Windows for the device " +
                                     std::string(DeviceStem(last)));
    case WindowsNameProblem::kNone:
      break;
  }
  return Status::Ok();
}

std::wstring LongPathForm(const std::wstring& full_path) {
  // The limit counts the terminating NUL and size() does not: 259 units still fit, 260 need the
  // long form.
  if (full_path.size() < kClassicPathLimit) return full_path;
  if (full_path.starts_with(L"\\\\?\\") || full_path.starts_with(L"\\\\.\\")) return full_path;
  // Comes after the test for "\\?\" and "\\.\", which begin with two backslashes as well. The
  // share's own two are cut off: "\\server\share\x" becomes "\\?\UNC\server\share\x".
  if (full_path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full_path.substr(2);
  return L"\\\\?\\" + full_path;
}

}  // namespace tambrel
