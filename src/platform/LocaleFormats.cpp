#include "platform/LocaleFormats.h"

#include "base/Ascii.h"

namespace tambrel {

// --- The C library's formats ---

std::optional<std::string> DatePatternFromPosixFormat(std::string_view d_fmt) {
  std::string pattern;
  for (size_t i = 0; i < d_fmt.size(); ++i) {
    const char c = d_fmt[i];
    if (c != '%') {
      // A letter would be read as a number of the pattern.
      if (IsAsciiLetter(c) || IsAsciiDigit(c)) return std::nullopt;
      pattern.push_back(c);
      continue;
    }
    if (++i == d_fmt.size()) return std::nullopt;
    switch (d_fmt[i]) {
      case 'd':
        pattern += "dd";
        break;
      case 'e':
        pattern += "d";
        break;
      case 'm':
        pattern += "mm";
        break;
      case 'y':
      case 'Y':
        pattern += "yyyy";
        break;
      case 'D':
        pattern += "mm/dd/yyyy";
        break;
      case 'F':
        pattern += "yyyy-mm-dd";
        break;
      case '%':
        pattern += "%";
        break;
      default:  // names, eras, alternative digits, week days: not expressible
        return std::nullopt;
    }
  }
  return pattern;
}

std::optional<std::string> TimePatternFromPosixFormat(std::string_view t_fmt) {
  std::string pattern;
  bool twelve_hour = false;
  bool has_seconds = false;
  size_t after_hour = std::string::npos;    // where the hour's separator starts
  size_t after_minute = std::string::npos;  // where the seconds go when missing
  std::string hour_separator;
  for (size_t i = 0; i < t_fmt.size(); ++i) {
    const char c = t_fmt[i];
    if (c != '%') {
      if (IsAsciiLetter(c) || IsAsciiDigit(c)) return std::nullopt;
      pattern.push_back(c);
      continue;
    }
    if (++i == t_fmt.size()) return std::nullopt;
    switch (t_fmt[i]) {
      case 'H':
        pattern += "hh";
        after_hour = pattern.size();
        break;
      case 'k':
        pattern += "h";
        after_hour = pattern.size();
        break;
      case 'M':
        if (after_hour != std::string::npos) hour_separator = pattern.substr(after_hour);
        pattern += "nn";
        after_minute = pattern.size();
        break;
      case 'S':
        pattern += "ss";
        has_seconds = true;
        break;
      case 'T':
        pattern += "hh:nn:ss";
        has_seconds = true;
        break;
      case 'R':
        pattern += "hh:nn";
        hour_separator = ":";
        after_minute = pattern.size();
        break;
      case 'I':
      case 'l':
      case 'p':
      case 'P':
      case 'r':
        twelve_hour = true;
        break;
      case '%':
        pattern += "%";
        break;
      default:
        return std::nullopt;
    }
  }
  // The patterns have no AM/PM: a 12-hour clock would not read back.
  if (twelve_hour) return std::nullopt;
  if (!has_seconds && after_minute != std::string::npos) {
    pattern.insert(after_minute,
                   (hour_separator.empty() ? std::string(":") : hour_separator) + "ss");
  }
  return pattern;
}

// --- Windows' pictures ---

namespace {

// A Windows picture split into runs of one letter and literal text: calls
// `run(letter, count)` for each run and `literal(text)` for the text between
// them, quoted text unquoted. False when the picture ends inside quotes.
template <typename OnRun, typename OnLiteral>
bool SplitWindowsPicture(std::string_view picture, OnRun run, OnLiteral literal) {
  for (size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (c == '\'') {
      std::string text;
      for (++i;; ++i) {
        if (i == picture.size()) return false;
        if (picture[i] != '\'') {
          text.push_back(picture[i]);
        } else if (i + 1 < picture.size() && picture[i + 1] == '\'') {
          text.push_back('\'');  // '' inside quotes
          ++i;
        } else {
          break;
        }
      }
      ++i;  // the closing quote
      // Outside quotes '' stands for one quote too.
      literal(text.empty() ? std::string("'") : text);
      continue;
    }
    if (!IsAsciiLetter(c)) {
      literal(std::string(1, c));
      ++i;
      continue;
    }
    size_t count = 1;
    while (i + count < picture.size() && picture[i + count] == c) ++count;
    run(c, count);
    i += count;
  }
  return true;
}

// Text of a picture as a separator of our patterns: it must hold no letter
// (read as a number) and no digit (read as part of one).
bool IsUsableLiteral(const std::string& text) {
  for (const char c : text) {
    if (IsAsciiLetter(c) || IsAsciiDigit(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> DatePatternFromWindowsPicture(std::string_view picture) {
  std::string pattern;
  bool usable = true;
  const bool closed = SplitWindowsPicture(
      picture,
      [&](char letter, size_t count) {
        if (letter == 'y') {
          pattern += "yyyy";
        } else if ((letter == 'd' || letter == 'M') && count <= 2) {
          pattern.append(count, letter == 'd' ? 'd' : 'm');
        } else {
          usable = false;  // day or month names, eras, anything else
        }
      },
      [&](const std::string& text) {
        usable = usable && IsUsableLiteral(text);
        pattern += text;
      });
  if (!closed || !usable) return std::nullopt;
  return pattern;
}

std::optional<std::string> TimePatternFromWindowsPicture(std::string_view picture) {
  std::string pattern;
  bool usable = true;
  bool twelve_hour = false;
  bool has_seconds = false;
  size_t after_hour = std::string::npos;    // where the hour's separator starts
  size_t after_minute = std::string::npos;  // where the seconds go when missing
  std::string hour_separator;
  const bool closed = SplitWindowsPicture(
      picture,
      [&](char letter, size_t count) {
        if (letter == 'h' || letter == 't') {
          twelve_hour = true;
        } else if (count > 2) {
          usable = false;
        } else if (letter == 'H') {
          pattern.append(count, 'h');
          after_hour = pattern.size();
        } else if (letter == 'm') {
          if (after_hour != std::string::npos) hour_separator = pattern.substr(after_hour);
          pattern.append(count, 'n');
          after_minute = pattern.size();
        } else if (letter == 's') {
          pattern.append(count, 's');
          has_seconds = true;
        } else {
          usable = false;
        }
      },
      [&](const std::string& text) {
        usable = usable && IsUsableLiteral(text);
        pattern += text;
      });
  // The patterns have no AM/PM: a 12-hour clock would not read back.
  if (!closed || !usable || twelve_hour) return std::nullopt;
  if (!has_seconds && after_minute != std::string::npos) {
    pattern.insert(after_minute,
                   (hour_separator.empty() ? std::string(":") : hour_separator) + "ss");
  }
  return pattern;
}

std::optional<std::string> DatePatternOf(const UserLocale& user) {
  return user.notation == UserLocale::Notation::kWindows
             ? DatePatternFromWindowsPicture(user.short_date)
             : DatePatternFromPosixFormat(user.short_date);
}

std::optional<std::string> TimePatternOf(const UserLocale& user) {
  return user.notation == UserLocale::Notation::kWindows ? TimePatternFromWindowsPicture(user.time)
                                                         : TimePatternFromPosixFormat(user.time);
}

}  // namespace tambrel
