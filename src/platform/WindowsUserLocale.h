#pragma once

#include <string>

namespace tambrel {

// What the user's Windows locale says about numbers, dates and times, as
// Windows writes it, in UTF-8: the decimal separator (LOCALE_SDECIMAL), the
// short date picture such as "dd/MM/yyyy" (LOCALE_SSHORTDATE) and the time
// picture such as "HH:mm:ss" (LOCALE_STIMEFORMAT).
struct WindowsLocaleTexts {
  std::string decimal_separator;
  std::string short_date;
  std::string time;
};

// Reads the texts above for the user's default locale (GetLocaleInfoEx).
// A text the system does not give, or gives in no valid UTF-16, is empty.
// Built on Windows only (WindowsUserLocale.cpp).
WindowsLocaleTexts ReadWindowsUserLocale();

}  // namespace tambrel
