/*
 * Routes each file operation through KillingFileSystem::Call, which records its name, may end the
 * process before or after it, and otherwise returns the target's result. Each override passes a
 * lambda that calls the wrapper base class, so the real work happens only when Call chooses to run
 * it. Files opened here are wrapped as well and report to the same list, which makes a call number
 * refer to one sequence over files and file system. Because the list is lost with the process,
 * call numbers are best learned from a run without a kill point.
 */
#include "support/KillingFileSystem.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#undef CopyFile
#undef DeleteFile
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace tambrel::testing {
namespace {

// Holds a reference to the file system that opened it, which must therefore outlive the file. The
// base class owns the target file.
class KillingWritableFile final : public WritableFileWrapper {
 public:
  KillingWritableFile(KillingFileSystem& fs, std::unique_ptr<WritableFile> target)
      : WritableFileWrapper(std::move(target)), fs_(fs) {}

  Status Append(std::string_view data) override {
    // The qualified name is needed: a plain Append would call this override again and never reach
    // the target.
    return fs_.Call("Append", [&] { return WritableFileWrapper::Append(data); });
  }
  Status Sync() override {
    return fs_.Call("Sync", [&] { return WritableFileWrapper::Sync(); });
  }
  Status Identify(FileIdentity* identity) override {
    // Named differently from the file system's "Identify", so the recorded calls tell the two
    // apart.
    return fs_.Call("Identify file", [&] { return WritableFileWrapper::Identify(identity); });
  }
  Status Close() override {
    return fs_.Call("Close", [&] { return WritableFileWrapper::Close(); });
  }

 private:
  KillingFileSystem& fs_;
};

}  // namespace

// Neither way out runs destructors or exit handlers or flushes stdio buffers, so nothing in this
// process can tidy up the files first.
void KillingFileSystem::Die() {
#ifdef _WIN32
  ::TerminateProcess(::GetCurrentProcess(), kKilledExitCode);
#else
  ::raise(SIGKILL);
#endif
  // Also keeps the [[noreturn]] promise for the compiler, since neither raise nor TerminateProcess
  // is declared as never returning.
  std::_Exit(4);  // not reached: the process is gone
}

bool KillingFileSystem::FileExists(const std::string& name) {
  return Call("FileExists", [&] { return FileSystemWrapper::FileExists(name); });
}
Status KillingFileSystem::RenameFile(const std::string& from, const std::string& to) {
  // Shows what the kill moment decides: with kBeforeCall the file still has its old name, with
  // kAfterCall the target has already carried out the rename.
  return Call("RenameFile", [&] { return FileSystemWrapper::RenameFile(from, to); });
}
// windows.h defines CopyFile and DeleteFile as macros. Without the #undef lines after its include,
// these definitions would be renamed and no longer match the class.
Status KillingFileSystem::CopyFile(const std::string& from, const std::string& to) {
  return Call("CopyFile", [&] { return FileSystemWrapper::CopyFile(from, to); });
}
Status KillingFileSystem::CopyPermissions(const std::string& from, const std::string& to) {
  return Call("CopyPermissions", [&] { return FileSystemWrapper::CopyPermissions(from, to); });
}
Status KillingFileSystem::DeleteFile(const std::string& name) {
  return Call("DeleteFile", [&] { return FileSystemWrapper::DeleteFile(name); });
}
Status KillingFileSystem::ReadFile(const std::string& name, std::string* contents) {
  return Call("ReadFile", [&] { return FileSystemWrapper::ReadFile(name, contents); });
}
Status KillingFileSystem::NewWritableFile(const std::string& name, const WriteOptions& options,
                                          std::unique_ptr<WritableFile>* file) {
  // Opening and wrapping count as one call. A kill after it therefore leaves whatever the target
  // did on opening, but no appended data, since each later Append is a call of its own.
  return Call("NewWritableFile", [&] {
    file->reset();
    std::unique_ptr<WritableFile> target;
    Status status = FileSystemWrapper::NewWritableFile(name, options, &target);
    // Wrapped only on success; after a failure `file` stays null from the reset above.
    if (status.ok()) *file = std::make_unique<KillingWritableFile>(*this, std::move(target));
    return status;
  });
}
Status KillingFileSystem::Identify(const std::string& name, FileIdentity* identity) {
  return Call("Identify", [&] { return FileSystemWrapper::Identify(name, identity); });
}

Status KillingFileSystem::StoredName(const std::string& name, std::string* stored) {
  return Call("StoredName", [&] { return FileSystemWrapper::StoredName(name, stored); });
}
Status KillingFileSystem::MakeWritable(const std::string& name) {
  return Call("MakeWritable", [&] { return FileSystemWrapper::MakeWritable(name); });
}
Status KillingFileSystem::CheckName(const std::string& name) {
  return Call("CheckName", [&] { return FileSystemWrapper::CheckName(name); });
}
Status KillingFileSystem::SyncFolderOf(const std::string& name) {
  return Call("SyncFolderOf", [&] { return FileSystemWrapper::SyncFolderOf(name); });
}
Status KillingFileSystem::FullPath(const std::string& name, std::string* path) {
  return Call("FullPath", [&] { return FileSystemWrapper::FullPath(name, path); });
}
Status KillingFileSystem::LockFile(const std::string& name, std::unique_ptr<FileLock>* lock) {
  // The lock is passed back unwrapped, so letting it go is not a counted call and cannot be chosen
  // as a kill point.
  return Call("LockFile", [&] { return FileSystemWrapper::LockFile(name, lock); });
}

Status KillingFileSystem::ExecutablePath(std::string* path) {
  return Call("ExecutablePath", [&] { return FileSystemWrapper::ExecutablePath(path); });
}

}  // namespace tambrel::testing
