#include "platform/UserLocale.h"

#include <windows.h>

namespace tambrel {
namespace {

// One text of the user's locale in UTF-8; empty when the system gives none.
std::string LocaleText(LCTYPE what) {
  wchar_t wide[128];  // the longest of these is 80 characters (LOCALE_SSHORTDATE)
  const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, what, wide,
                                       static_cast<int>(sizeof wide / sizeof wide[0]));
  if (length <= 1) return std::string();  // the count includes the closing NUL
  const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length - 1, nullptr,
                                         0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string text(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length - 1, text.data(), size,
                        nullptr, nullptr);
  return text;
}

}  // namespace

UserLocale ReadUserLocale() {
  UserLocale user;
  user.notation = UserLocale::Notation::kWindows;
  user.decimal_separator = LocaleText(LOCALE_SDECIMAL);
  user.short_date = LocaleText(LOCALE_SSHORTDATE);
  user.time = LocaleText(LOCALE_STIMEFORMAT);
  return user;
}

}  // namespace tambrel
