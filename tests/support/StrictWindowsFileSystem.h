#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/FileSystemWrapper.h"

namespace tambrel::testing {

// A real file system held to the rules Windows enforces and Wine does not,
// so that the clean can be tried against them on Linux and under Wine alike:
//
// - A read-only file (no write permission for anyone, as std::filesystem
//   reports it; on Windows that is the read-only attribute) can be neither
//   replaced (a written file's Close() over it, CopyFile over it) nor
//   deleted: kAccessDenied, "Access is denied.". Renaming it is allowed.
// - A file another program holds open without delete sharing (HoldOpen) can
//   be neither renamed, from or to its name, nor deleted nor replaced:
//   kInUse, "... being used by another process.". Held with share mode 0 it
//   cannot even be read (ReadFile, the source of CopyFile). Opening for its
//   attributes alone conflicts with no sharing, so FileExists, Identify,
//   CopyPermissions and MakeWritable pass, as they do on Windows.
// - Names compare without regard to ASCII case: every call reaches the entry
//   whatever the case its last part is spelled in (folders are taken as
//   spelled), and an entry in another case makes the name taken for
//   renames and kMustNotExist writes.
// - A scanner (SetScannerAttempts) holds each freshly written file (one a
//   Close() put under its name, or CopyFile made) for a number of attempts:
//   each rename, replace or delete of it meanwhile fails with kInUse.
// - CheckName applies Windows' reserved names (platform/PathRules.h) on
//   every system.
//
// The checks are made before the call reaches the real file system, so a
// refused call touches nothing, and a refused Close() keeps the written file
// for another try, as WritableFile's contract asks of a transient failure.
// Not modelled here: the classic path-length limit, which WindowsFileSystem
// itself lifts by handing long names to the system in the "\\?\" form (and
// which Wine does not enforce); a delete left pending while another program
// holds the file; access control lists. The spelling of a written file's name
// is settled when NewWritableFile opens it.
class StrictWindowsFileSystem final : public FileSystemWrapper {
 public:
  // How another program shares a file it holds open.
  enum class Sharing {
    kNone,       // share mode 0: nothing else may read, write or delete it
    kReadWrite,  // others may read and write it, but not rename or delete it
  };

  explicit StrictWindowsFileSystem(FileSystem& target);
  ~StrictWindowsFileSystem() override;

  // Another program opens the file `name` (kNotFound when none stands
  // there) until Release(name).
  Status HoldOpen(const std::string& name, Sharing sharing);
  void Release(const std::string& name);
  // How many renames, replaces or deletes of each file written from now on
  // fail before the scanner lets go; 0 (the default) turns it off.
  void SetScannerAttempts(int attempts) { scanner_attempts_ = attempts; }

  bool FileExists(const std::string& name) override;
  Status RenameFile(const std::string& from, const std::string& to) override;
  Status CopyFile(const std::string& from, const std::string& to) override;
  Status CopyPermissions(const std::string& from, const std::string& to) override;
  Status DeleteFile(const std::string& name) override;
  Status ReadFile(const std::string& name, std::string* contents) override;
  Status NewWritableFile(const std::string& name, const WriteOptions& options,
                         std::unique_ptr<WritableFile>* file) override;
  Status Identify(const std::string& name, FileIdentity* identity) override;
  Status StoredName(const std::string& name, std::string* stored) override;
  Status MakeWritable(const std::string& name) override;
  Status CheckName(const std::string& name) override;

  // For the files this file system hands out: the refusal, if any, of
  // putting a written file under `name` as `mode` and `replace_only` ask,
  // and the note that it was put there.
  Status RefusePublish(const std::string& name, CreateMode mode,
                       const std::optional<FileIdentity>& replace_only);
  void Written(const std::string& name);

 private:
  // `name` with its last part spelled as the entry on disk that matches it
  // without regard to case (the exact spelling first); `name` itself when
  // none does.
  std::string Resolve(const std::string& name) const;
  // The refusal, if any, of replacing or deleting the entry under the
  // resolved name `name`.
  Status RefuseChange(const std::string& name);
  // The refusal, if any, of renaming the file under the resolved name `name`.
  Status RefuseRename(const std::string& name);
  // True when the scanner still holds the file under `name`; each call
  // counts as one attempt.
  bool ScannerRefuses(const std::string& name);
  bool HeldWith(const std::string& name, Sharing sharing) const;
  bool Held(const std::string& name) const;

  std::map<std::string, Sharing> held_;  // by the folded name
  std::map<std::string, int> scanned_;   // attempts left, by the folded name
  int scanner_attempts_ = 0;
};

}  // namespace tambrel::testing
