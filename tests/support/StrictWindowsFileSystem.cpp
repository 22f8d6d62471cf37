/*
 * Holds another file system to Windows' refusals by checking changes and reads before passing them
 * on. A call on a file first settles the last part of its name on the spelling found on disk,
 * then, where a rule applies, consults held_ and scanned_, both keyed by folded names, before it
 * reaches target(). Files opened for writing come back as StrictWritableFile, whose Close() asks
 * RefusePublish before the real Close and calls Written after it, so this object must outlive the
 * files it hands out. Writes and copies load scanned_ with attempts, which later renames, replaces
 * and deletes use up.
 */
#include "support/StrictWindowsFileSystem.h"

#include <filesystem>
#include <system_error>

#include "base/Ascii.h"
#include "platform/PathParts.h"
#include "platform/PathRules.h"
#include "support/TempFolder.h"

namespace tambrel::testing {
namespace {

// Windows' own texts for the refusals, so that a reason reads the same
// whichever system the model runs on.
Status AccessDenied() { return Status::AccessDenied("Access is denied."); }
Status SharingViolation() {
  return Status::InUse(
      "The process cannot access the file because it is being used by another process.");
}
Status FileExistsAlready() { return Status::AlreadyExists("The file exists."); }
Status InvalidHandle() { return Status::IOError("The handle is invalid."); }

// The key a name is known by: Windows folds the case of names, and takes
// either slash as a separator.
std::string Folded(const std::string& name) {
  std::string key = name;
  // Only ASCII letters fold. On POSIX a backslash stays apart from a slash, since it is an
  // ordinary character in a name there.
  for (char& c : key) {
    c = ToLowerAscii(c);
#ifdef _WIN32
    if (c == '/') c = '\\';
#endif
  }
  return key;
}

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string spelled = path.u8string();
  return std::string(spelled.begin(), spelled.end());
}

// Looks at the entry itself without following a link, so a dangling link still counts as standing.
// On an error the status has no known type, which Exists and ReadOnly both answer with false.
std::filesystem::file_status EntryStatus(const std::string& name) {
  std::error_code ignored;
  return std::filesystem::symlink_status(PathOf(name), ignored);
}

bool Exists(const std::string& name) {
  return !name.empty() && std::filesystem::exists(EntryStatus(name));
}

// What Windows calls read-only: std::filesystem maps the attribute to the
// write permissions there, and on POSIX a file nobody may write is the same.
bool ReadOnly(const std::string& name) {
  using std::filesystem::perms;
  const std::filesystem::file_status status = EntryStatus(name);
  return std::filesystem::is_regular_file(status) &&
         (status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) ==
             perms::none;
}

// A file being written; its Close() meets the model's rules before the real
// one, so a refusal leaves the written file in place for another try.
class StrictWritableFile final : public WritableFile {
 public:
  StrictWritableFile(StrictWindowsFileSystem& fs, std::string name,
                     const FileSystem::WriteOptions& options, std::unique_ptr<WritableFile> target)
      : fs_(fs),
        name_(std::move(name)),
        mode_(options.mode),
        replace_only_(options.replace_only),
        target_(std::move(target)) {}

  Status Append(std::string_view data) override {
    return target_ ? target_->Append(data) : InvalidHandle();
  }
  Status Sync() override { return target_ ? target_->Sync() : InvalidHandle(); }
  Status Identify(FileIdentity* identity) override {
    return target_ ? target_->Identify(identity) : InvalidHandle();
  }
  Status Close() override {
    if (!target_) return InvalidHandle();
    const Status refusal = fs_.RefusePublish(name_, mode_, replace_only_);
    if (!refusal.ok()) {
      // A lasting refusal ends the file, as a failed Close() does.
      if (!refusal.IsTransient()) target_.reset();
      return refusal;
    }
    const Status status = target_->Close();
    if (status.ok()) fs_.Written(name_);
    return status;
  }

 private:
  StrictWindowsFileSystem& fs_;
  const std::string name_;
  const FileSystem::CreateMode mode_;
  const std::optional<FileIdentity> replace_only_;
  std::unique_ptr<WritableFile> target_;
};

}  // namespace

StrictWindowsFileSystem::StrictWindowsFileSystem(FileSystem& target) : FileSystemWrapper(target) {}

StrictWindowsFileSystem::~StrictWindowsFileSystem() = default;

Status StrictWindowsFileSystem::HoldOpen(const std::string& name, Sharing sharing) {
  const std::string held = Resolve(name);
  if (!Exists(held)) return Status::NotFound("no file stands under \"" + name + "\" to hold open");
  // One entry per name: holding it again replaces the earlier sharing, and a single Release ends
  // the hold.
  held_[Folded(held)] = sharing;
  return Status::Ok();
}

void StrictWindowsFileSystem::Release(const std::string& name) {
  held_.erase(Folded(Resolve(name)));
}

std::string StrictWindowsFileSystem::Resolve(const std::string& name) const {
  // The folder keeps its closing separator: "maps/Old.txt" splits into "maps/" and "Old.txt". A
  // bare name leaves the folder empty, and "." is searched instead.
  const size_t separator = name.find_last_of(kFolderEnds);
  const std::string folder = separator == std::string::npos ? "" : name.substr(0, separator + 1);
  const std::string last = name.substr(folder.size());
  if (last.empty() || last == "." || last == "..") return name;
  std::error_code error;
  std::string match;
  // With an error_code the iterator starts at its end when the folder cannot be opened, so the
  // loop does not run and `name` comes back as it was.
  for (const auto& entry :
       std::filesystem::directory_iterator(PathOf(folder.empty() ? "." : folder), error)) {
    const std::string spelled = Utf8(entry.path().filename());
    if (spelled == last) return name;
    // The first match in directory order is kept, but the search goes on, since the exact spelling
    // may still follow: with "A.txt" and "a.txt" both on disk, asking for "a.txt" must give that
    // one.
    if (match.empty() && EqualsIgnoringAsciiCase(spelled, last)) match = spelled;
  }
  return match.empty() ? name : folder + match;
}

bool StrictWindowsFileSystem::ScannerRefuses(const std::string& name) {
  const auto scanned = scanned_.find(Folded(name));
  if (scanned == scanned_.end()) return false;
  // With 2 attempts set, the first call refuses and leaves 1, the second refuses and drops the
  // entry, and the third finds nothing and lets the change through.
  if (--scanned->second <= 0) scanned_.erase(scanned);
  return true;
}

bool StrictWindowsFileSystem::HeldWith(const std::string& name, Sharing sharing) const {
  const auto held = held_.find(Folded(name));
  return held != held_.end() && held->second == sharing;
}

bool StrictWindowsFileSystem::Held(const std::string& name) const {
  return held_.contains(Folded(name));
}

// Windows opens the file for deletion first, which another program's hold
// refuses; only then does the read-only attribute refuse the change.
Status StrictWindowsFileSystem::RefuseChange(const std::string& name) {
  // The hold is asked first, so a held file spends none of its scanner attempts.
  if (Held(name) || ScannerRefuses(name)) return SharingViolation();
  if (ReadOnly(name)) return AccessDenied();
  return Status::Ok();
}

Status StrictWindowsFileSystem::RefuseRename(const std::string& name) {
  if (Held(name) || ScannerRefuses(name)) return SharingViolation();
  return Status::Ok();
}

Status StrictWindowsFileSystem::RefusePublish(const std::string& name, CreateMode mode,
                                              const std::optional<FileIdentity>& replace_only) {
  // Resolved again, although the name was settled at opening: the folder may have changed while
  // the file was being written.
  const std::string standing = Resolve(name);
  if (!Exists(standing)) return Status::Ok();
  if (standing != name) {
    // An entry in another case took the name after the file was opened.
    if (mode == CreateMode::kMustNotExist) return FileExistsAlready();
    return Status::Changed("the entry under the name now spells it \"" + standing +
                           "\"; this model settles a written file's spelling when it opens");
  }
  if (mode == CreateMode::kMustNotExist) return Status::Ok();  // the real Close refuses
  if (replace_only) {
    // Windows compares the entry before it tries to replace it: another
    // entry fails as changed, whatever holds it.
    FileIdentity identity;
    // Ok leaves the outcome to the real Close, and returning before RefuseChange spends no scanner
    // attempt. An entry that cannot be identified goes the same way.
    if (!target().Identify(standing, &identity).ok() || identity != *replace_only) {
      return Status::Ok();
    }
  }
  return RefuseChange(standing);
}

void StrictWindowsFileSystem::Written(const std::string& name) {
  if (scanner_attempts_ > 0) {
    scanned_[Folded(name)] = scanner_attempts_;
  } else {
    // With the scanner off, attempts left over from an earlier file under this name must not count
    // against the new one.
    scanned_.erase(Folded(name));
  }
}

bool StrictWindowsFileSystem::FileExists(const std::string& name) {
  return target().FileExists(Resolve(name));
}

Status StrictWindowsFileSystem::RenameFile(const std::string& from, const std::string& to) {
  const std::string source = Resolve(from);
  if (Exists(source)) {
    if (Status refusal = RefuseRename(source); !refusal.ok()) return refusal;
  }
  const std::string target_name = Resolve(to);
  // A change of case alone renames the file onto itself, which Windows
  // allows; any other entry under the name is taken.
  const bool same_entry = Folded(target_name) == Folded(source);
  if (!same_entry && Exists(target_name) && Held(target_name)) return SharingViolation();
  // For a change of case, `to` goes on as given: renaming "a.txt" to "A.txt", Resolve(to) finds
  // the existing "a.txt", and passing that on would leave the spelling unchanged.
  const Status status = target().RenameFile(source, same_entry ? to : target_name);
  if (status.ok()) scanned_.erase(Folded(source));
  return status;
}

Status StrictWindowsFileSystem::CopyFile(const std::string& from, const std::string& to) {
  const std::string source = Resolve(from);
  // Only share mode 0 blocks reading; a kReadWrite hold or a scanner still at work leaves the
  // source free to copy.
  if (HeldWith(source, Sharing::kNone)) return SharingViolation();
  const std::string copy = Resolve(to);
  if (Exists(copy)) {
    if (Status refusal = RefuseChange(copy); !refusal.ok()) return refusal;
  }
  const Status status = target().CopyFile(source, copy);
  // The copy is a fresh file to the scanner, so changing it next meets the full count of attempts.
  if (status.ok()) Written(copy);
  return status;
}

Status StrictWindowsFileSystem::CopyPermissions(const std::string& from, const std::string& to) {
  return target().CopyPermissions(Resolve(from), Resolve(to));
}

Status StrictWindowsFileSystem::DeleteFile(const std::string& name) {
  const std::string doomed = Resolve(name);
  if (Exists(doomed)) {
    if (Status refusal = RefuseChange(doomed); !refusal.ok()) return refusal;
  }
  const Status status = target().DeleteFile(doomed);
  if (status.ok()) scanned_.erase(Folded(doomed));
  return status;
}

Status StrictWindowsFileSystem::ReadFile(const std::string& name, std::string* contents) {
  const std::string read = Resolve(name);
  if (HeldWith(read, Sharing::kNone)) {
    // Cleared on a refusal, so the caller cannot mistake earlier contents for the file's.
    contents->clear();
    return SharingViolation();
  }
  return target().ReadFile(read, contents);
}

Status StrictWindowsFileSystem::NewWritableFile(const std::string& name,
                                                const WriteOptions& options,
                                                std::unique_ptr<WritableFile>* file) {
  file->reset();
  const std::string written = Resolve(name);
  // Resolve has already found an entry in another case: with "Map.txt" on disk, a kMustNotExist
  // write to "map.txt" is refused here, before anything is opened.
  if (options.mode == CreateMode::kMustNotExist && Exists(written)) return FileExistsAlready();
  std::unique_ptr<WritableFile> target_file;
  const Status status = target().NewWritableFile(written, options, &target_file);
  // The wrapper keeps the resolved name, so Close() checks and records the spelling the real file
  // was opened under.
  if (status.ok()) {
    *file = std::make_unique<StrictWritableFile>(*this, written, options, std::move(target_file));
  }
  return status;
}

Status StrictWindowsFileSystem::Identify(const std::string& name, FileIdentity* identity) {
  return target().Identify(Resolve(name), identity);
}

Status StrictWindowsFileSystem::StoredName(const std::string& name, std::string* stored) {
  return target().StoredName(Resolve(name), stored);
}

Status StrictWindowsFileSystem::MakeWritable(const std::string& name) {
  return target().MakeWritable(Resolve(name));
}

Status StrictWindowsFileSystem::CheckName(const std::string& name) {
  if (Status reserved = CheckWindowsName(name); !reserved.ok()) return reserved;
  return target().CheckName(name);
}

}  // namespace tambrel::testing
