#include "platform/UserLocale.h"

#include <langinfo.h>
#include <locale.h>

namespace tambrel {

UserLocale ReadUserLocale() {
  UserLocale user;
  user.notation = UserLocale::Notation::kPosix;
  // A locale object of our own: setlocale would change the whole process,
  // and with it every number the codecs print.
  const locale_t locale = ::newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "", nullptr);
  if (locale == nullptr) return user;
  user.decimal_separator = ::nl_langinfo_l(RADIXCHAR, locale);
  user.short_date = ::nl_langinfo_l(D_FMT, locale);
  user.time = ::nl_langinfo_l(T_FMT, locale);
  ::freelocale(locale);
  return user;
}

}  // namespace tambrel
