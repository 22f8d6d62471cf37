#pragma once

#include <string>

namespace tambrel {

// What the user's locale says about numbers, dates and times, in UTF-8 and
// in the notation of the system that gave it: the C library's on POSIX
// systems (nl_langinfo: RADIXCHAR such as ",", D_FMT such as "%d/%m/%Y",
// T_FMT such as "%H:%M:%S"), Windows' pictures on Windows (LOCALE_SDECIMAL,
// LOCALE_SSHORTDATE such as "dd/MM/yyyy", LOCALE_STIMEFORMAT such as
// "HH:mm:ss"). The dataset layer turns them into its own patterns.
struct UserLocale {
  enum class Notation { kPosix, kWindows };

  Notation notation = Notation::kPosix;
  std::string decimal_separator;
  std::string short_date;
  std::string time;
};

// Reads the user's locale without touching the process's global locale: on
// POSIX systems LC_NUMERIC for the decimal separator and LC_TIME for the
// date and time formats, as the environment (LC_ALL, LC_NUMERIC, LC_TIME,
// LANG) names them; on Windows the user's default locale (GetLocaleInfoEx).
// A text the system does not give, or gives in no valid UTF-16, is empty;
// all three are empty when the named locale is not installed. The notation
// is always this system's own.
UserLocale ReadUserLocale();

}  // namespace tambrel
