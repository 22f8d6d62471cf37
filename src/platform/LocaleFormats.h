#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/UserLocale.h"

namespace tambrel {

// The user's date and time formats (UserLocale), each written in its
// system's notation, in the program's pattern letters (d, dd, m, mm, yyyy;
// h, hh, n, nn, ss, with any other character a separator): any year becomes
// four digits, and seconds missing after the minutes are added with the
// hour's separator. Nothing for what those letters cannot say: day or month
// names, eras, alternative digits, a 12-hour clock, letters or digits in the
// text, a format that ends inside a quote or a %. Whether a result names
// each part exactly once is the patterns' own check.
std::optional<std::string> DatePatternOf(const UserLocale& user);
std::optional<std::string> TimePatternOf(const UserLocale& user);

// The C library's formats (nl_langinfo D_FMT such as "%d/%m/%Y", T_FMT such
// as "%H:%M:%S"): %d, %e, %m, %y, %Y, %D, %F; %H, %k, %M, %S, %T, %R, %%.
std::optional<std::string> DatePatternFromPosixFormat(std::string_view d_fmt);
std::optional<std::string> TimePatternFromPosixFormat(std::string_view t_fmt);

// Windows' pictures in UTF-8 (LOCALE_SSHORTDATE such as "dd/MM/yyyy",
// LOCALE_STIMEFORMAT such as "HH:mm:ss"): d, dd, M, MM, any run of y; H,
// HH, m, mm, s, ss; text in single quotes ('' is a quote).
std::optional<std::string> DatePatternFromWindowsPicture(std::string_view picture);
std::optional<std::string> TimePatternFromWindowsPicture(std::string_view picture);

}  // namespace tambrel
