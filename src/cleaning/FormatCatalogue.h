#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "base/Status.h"

namespace tambrel::cleaning {

// One format the program can clean: the caption the format list shows and
// the bare name of its template file in the template folder.
struct FormatRow {
  std::string_view caption;
  std::string_view template_file;
};

// Number of formats; format indices run from 0 to kFormatCount - 1.
inline constexpr int kFormatCount = 22;

// The format index that means "no format chosen".
inline constexpr int kNoFormat = -1;

// Every row, in format-index order.
std::span<const FormatRow, kFormatCount> AllFormats();

// The row of a format index. -1 (no format chosen) and every index outside
// 0..21 have no row: the result is then empty.
[[nodiscard]] std::optional<FormatRow> FindFormat(int index);

// The template path rule on a given executable path: the executable's folder
// (everything up to and including its last separator), then "Data", a
// separator and the template file. Pure text: nothing is looked up.
[[nodiscard]] std::string TemplatePathBeside(std::string_view executable_path,
                                             std::string_view template_file);

// The full path of a format's template file beside the running executable,
// built anew at each call; it does not depend on the current folder and does
// not look at the template file. Fails with kInvalidArgument for an index
// without a row, or with the system's text when the executable's path cannot
// be had; `*path` is then left unchanged.
[[nodiscard]] Status TemplatePath(FileSystem& fs, int index, std::string* path);

}  // namespace tambrel::cleaning
