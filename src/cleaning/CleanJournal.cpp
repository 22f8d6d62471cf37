/*
 * Keeps a text record of a clean beside the file, so that a later run can tell whose files lie
 * there. WriteJournal turns the struct into lines closed by a hash and puts them in place through
 * a staged file; ReadJournal bounds the size, then DecodeJournal checks the hash before it parses
 * a line. RemoveJournal deletes both names and flushes the folder. Nothing here takes the name's
 * lock: the caller must hold it throughout, since WriteJournal deletes a staged leftover on the
 * strength of it.
 */
#include "cleaning/CleanJournal.h"

#include <charconv>
#include <random>
#include <vector>

#include "base/ContentHash.h"
#include "platform/PathParts.h"
#include "platform/WholeFile.h"

namespace tambrel::cleaning {
namespace {

constexpr char kJournalSuffix[] = ".tambrel-journal";
// The staged journal: a fixed name, so that one a kill left behind is known.
constexpr char kStagedJournalSuffix[] = ".tambrel-writing";
constexpr char kFirstLine[] = "tambrel clean journal 1";
constexpr char kStagedPrefix[] = ".tambrel-";

// The four numbers must keep this order: DecodeJournal reads them back by position, as words 1 to
// 4 after the key.
std::string IdentityWords(const FileIdentity& id) {
  return std::to_string(id.device) + " " + std::to_string(id.file) + " " +
         std::to_string(id.size) + " " + std::to_string(id.modified);
}

// Names may hold any byte but NUL: those that would break a line, and the
// escape itself, are written as %XX.
std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative: it would count as below 0x20
    // and index the digits out of range.
    const auto byte = static_cast<unsigned char>(c);
    // A blank is escaped because Words splits lines at it. "a b%" becomes "a%20b%25"; bytes from
    // 0x80 up stay as they are.
    if (byte < 0x20 || byte == 0x7f || c == '%' || c == ' ') {
      out.push_back('%');
      out.push_back("0123456789ABCDEF"[byte >> 4]);
      out.push_back("0123456789ABCDEF"[byte & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Takes upper-case digits only, as Escape writes them; -1 marks anything else.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(std::string_view text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out->push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: in "a%2" the sign is at 1, and 1 + 2 reaches the size
    // 3, so it fails.
    if (i + 2 >= text.size()) return false;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out->push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return true;
}

// The whole text must be the number: "12x" stops before the x and fails, as do an empty text and a
// value too large for the type.
template <typename Number>
bool ParseNumber(std::string_view text, Number* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// An empty line still gives one empty word, so words[0] exists for every line. Two blanks in a row
// give an empty word between them, which changes the count DecodeJournal tests.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (start <= line.size()) {
    const size_t blank = line.find(' ', start);
    const size_t end = blank == std::string_view::npos ? line.size() : blank;
    words.push_back(line.substr(start, end - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return words;
}

Status Damaged(const std::string& why) {
  return Status::InvalidArgument("the clean's journal is damaged: " + why);
}

}  // namespace

std::string JournalName(const std::string& file_name) { return file_name + kJournalSuffix; }

std::string StagedJournalName(const std::string& file_name) {
  return file_name + kStagedJournalSuffix;
}

std::string BaseName(const std::string& file_name) {
  const size_t last = file_name.find_last_of(kFolderEnds);
  return last == std::string::npos ? file_name : file_name.substr(last + 1);
}

std::string Beside(const std::string& file_name, const std::string& base) {
  const size_t last = file_name.find_last_of(kFolderEnds);
  return (last == std::string::npos ? std::string() : file_name.substr(0, last + 1)) + base;
}

std::string NewStagedName() {
  std::random_device random;
  const uint64_t bits = (static_cast<uint64_t>(random()) << 32) ^ random();
  return kStagedPrefix + ContentHashText(bits);
}

// The length must be 9 for the prefix plus 16, so 25. Digits alone after the prefix leave no room
// for a folder separator, so a name that passes cannot lead out of the file's folder.
bool IsStagedName(std::string_view name) {
  constexpr size_t kPrefix = sizeof kStagedPrefix - 1;
  if (name.size() != kPrefix + 16 || !name.starts_with(kStagedPrefix)) return false;
  for (const char c : name.substr(kPrefix)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string EncodeJournal(const CleanJournal& journal) {
  std::string text = std::string(kFirstLine) + "\n";
  text += "file " + Escape(journal.file) + "\n";
  text += "backup " + Escape(journal.backup) + "\n";
  text += "original " + std::to_string(journal.original_size) + " " +
          ContentHashText(journal.original_hash) + "\n";
  text += "template " + std::to_string(journal.template_size) + " " +
          ContentHashText(journal.template_hash) + "\n";
  if (journal.original_entry) {
    text += "original-entry " + IdentityWords(*journal.original_entry) + "\n";
  }
  text += "template-stage " + Escape(journal.template_stage) + "\n";
  text += "cleaned-stage " + Escape(journal.cleaned_stage) + "\n";
  if (journal.cleaned) text += "cleaned " + IdentityWords(*journal.cleaned) + "\n";
  if (journal.cleaned_hash) text += "cleaned-hash " + ContentHashText(*journal.cleaned_hash) + "\n";
  // The hash covers everything up to and including the newline before this line; DecodeJournal
  // cuts the text at the same point.
  text += "end " + ContentHashText(ContentHash(text)) + "\n";
  return text;
}

Status DecodeJournal(std::string_view text, CleanJournal* journal) {
  *journal = CleanJournal();
  const size_t end_line = text.rfind("end ");
  if (end_line == std::string_view::npos || (end_line > 0 && text[end_line - 1] != '\n')) {
    return Damaged("no end line");
  }
  uint64_t stated = 0;
  std::string_view end_text = text.substr(end_line + 4);
  if (!end_text.empty() && end_text.back() == '\n') end_text.remove_suffix(1);
  if (!ParseContentHash(end_text, &stated) || stated != ContentHash(text.substr(0, end_line))) {
    return Damaged("its hash does not match");
  }
  std::string_view body = text.substr(0, end_line);
  bool first = true;
  // One slot for each line a journal must have. The original-entry, cleaned and cleaned-hash lines
  // have none, because a journal may lack them.
  bool have[6] = {};
  while (!body.empty()) {
    const size_t newline = body.find('\n');
    if (newline == std::string_view::npos) return Damaged("a line without its end");
    const std::string_view line = body.substr(0, newline);
    body.remove_prefix(newline + 1);
    if (first) {
      if (line != kFirstLine) return Damaged("not a journal of this version");
      first = false;
      continue;
    }
    const std::vector<std::string_view> words = Words(line);
    const std::string_view key = words[0];
    // Stays false for an unknown key or a wrong number of words, so such a line is refused, not
    // skipped.
    bool ok = false;
    if (key == "file" && words.size() == 2) {
      ok = have[0] = Unescape(words[1], &journal->file);
    } else if (key == "backup" && words.size() == 2) {
      ok = have[1] = Unescape(words[1], &journal->backup);
    } else if (key == "original" && words.size() == 3) {
      ok = have[2] = ParseNumber(words[1], &journal->original_size) &&
                     ParseContentHash(words[2], &journal->original_hash);
    } else if (key == "template" && words.size() == 3) {
      ok = have[3] = ParseNumber(words[1], &journal->template_size) &&
                     ParseContentHash(words[2], &journal->template_hash);
    } else if (key == "template-stage" && words.size() == 2) {
      ok = have[4] = Unescape(words[1], &journal->template_stage);
    } else if (key == "cleaned-stage" && words.size() == 2) {
      ok = have[5] = Unescape(words[1], &journal->cleaned_stage);
    } else if ((key == "cleaned" || key == "original-entry") && words.size() == 5) {
      FileIdentity id;
      ok = ParseNumber(words[1], &id.device) && ParseNumber(words[2], &id.file) &&
           ParseNumber(words[3], &id.size) && ParseNumber(words[4], &id.modified);
      // The conditional yields the field itself, so `id` lands in one of the two optionals; a
      // failed parse leaves both as they were.
      if (ok) (key == "cleaned" ? journal->cleaned : journal->original_entry) = id;
    } else if (key == "cleaned-hash" && words.size() == 2) {
      uint64_t hash = 0;
      ok = ParseContentHash(words[1], &hash);
      if (ok) journal->cleaned_hash = hash;
    }
    // Escaped so that control bytes in the line cannot break up the message; its blanks show as
    // %20.
    if (!ok) return Damaged("cannot read the line \"" + Escape(line) + "\"");
  }
  for (const bool found : have) {
    if (!found) return Damaged("a line is missing");
  }
  // The staged names are deleted on the journal's word: they must be the
  // clean's own kind of name, in the file's folder.
  for (const std::string* stage : {&journal->template_stage, &journal->cleaned_stage}) {
    if (!IsStagedName(*stage)) return Damaged("a staged file's name is not one of the clean's");
  }
  return Status::Ok();
}

Status WriteJournal(FileSystem& fs, const std::string& file_name, const CleanJournal& journal,
                    FileSystem::CreateMode mode) {
  FileSystem::WriteOptions options(mode);
  options.staged_name = BaseName(file_name) + kStagedJournalSuffix;
  const std::string text = EncodeJournal(journal);
  Status status = WriteWholeFile(fs, JournalName(file_name), options, text);
  // kAlreadyExists can come from the journal's name or from the staged name. Only a staged
  // leftover earns a second try, which still fails under kMustNotExist if the journal stands too.
  if (!status.IsAlreadyExists()) return status;
  const std::string leftover = StagedJournalName(file_name);
  FileIdentity ignored;
  if (!fs.Identify(leftover, &ignored).ok()) return status;  // the journal itself stands
  // A staged journal a kill left: the lock says no live clean writes it.
  if (!fs.DeleteFile(leftover).ok()) options.staged_name.clear();
  return WriteWholeFile(fs, JournalName(file_name), options, text);
}

Status ReadJournal(FileSystem& fs, const std::string& file_name, CleanJournal* journal) {
  *journal = CleanJournal();
  const std::string name = JournalName(file_name);
  FileIdentity entry;
  if (Status status = fs.Identify(name, &entry); !status.ok()) return status;
  if (entry.size > kMaxJournalBytes) {
    return Damaged("it holds " + std::to_string(entry.size) + " bytes, more than a journal can");
  }
  std::string text;
  if (Status status = fs.ReadFile(name, &text); !status.ok()) {
    // Something stands under the name: whatever keeps it from being read,
    // it is no proof that there is no journal.
    return status.IsNotFound() ? Status::IOError(status.message()) : status;
  }
  // Asked again of the bytes read, since the file may change between Identify and ReadFile.
  if (text.size() > kMaxJournalBytes) return Damaged("it is larger than a journal can be");
  return DecodeJournal(text, journal);
}

Status RemoveJournal(FileSystem& fs, const std::string& file_name) {
  const std::string staged = StagedJournalName(file_name);
  // The result is dropped: WriteJournal copes with a leftover it cannot delete.
  if (fs.FileExists(staged)) (void)fs.DeleteFile(staged);
  Status status = fs.DeleteFile(JournalName(file_name));
  if (status.IsNotFound()) status = Status::Ok();
  // Also runs when the journal was already gone, so a repeat call makes up for a flush that
  // failed. Unflushed, the removal could be lost with the power and a finished clean look like a
  // killed one.
  if (status.ok()) status = fs.SyncFolderOf(file_name);
  return status;
}

}  // namespace tambrel::cleaning
