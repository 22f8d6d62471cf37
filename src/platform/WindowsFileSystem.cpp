#include "platform/WindowsFileSystem.h"

#include <windows.h>
// The header's macros would rename the interface's own methods.
#undef CopyFile
#undef DeleteFile

#include <cstddef>
#include <optional>
#include <random>
#include <vector>

#include "platform/PathParts.h"
#include "platform/PathRules.h"
#include "platform/StagedWritableFile.h"

namespace tambrel {
namespace {

constexpr char kNotRegular[] = "Not a regular file";
constexpr char kNotTheExpectedFile[] = "The file was replaced or changed by another program";

// The attributes a replaced file hands on, and CopyPermissions copies.
constexpr DWORD kCarriedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::string ToUtf8(const wchar_t* text, size_t length) {
  if (length == 0) return {};
  const int wide_length = static_cast<int>(length);
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, wide_length, nullptr, 0, nullptr,
                                         nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, wide_length, out.data(), size, nullptr, nullptr);
  return out;
}

// The system's text for `error`, without the line break it ends with.
std::string SystemMessage(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) text = ToUtf8(buffer, length);
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) text = "Windows error " + std::to_string(error);
  return text;
}

Status ErrorStatus(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return Status::NotFound(SystemMessage(error));
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return Status::AlreadyExists(SystemMessage(error));
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return Status::InUse(SystemMessage(error));
    case ERROR_ACCESS_DENIED:
      return Status::AccessDenied(SystemMessage(error));
    default:
      return Status::IOError(SystemMessage(error));
  }
}

Status LastError() { return ErrorStatus(::GetLastError()); }

// The UTF-16 form of the UTF-8 name `name`. Invalid UTF-8 is refused rather
// than replaced: a replacement character would name some other file.
Status ToWide(const std::string& name, std::wstring* wide) {
  wide->clear();
  if (name.empty()) return Status::Ok();
  if (name.find('\0') != std::string::npos) {
    return Status::InvalidArgument("The file name holds a NUL character");
  }
  const int length = static_cast<int>(name.size());
  const int size =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), length, nullptr, 0);
  if (size <= 0) return Status::InvalidArgument("The file name is not valid UTF-8");
  wide->resize(static_cast<size_t>(size));
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), length, wide->data(), size);
  return Status::Ok();
}

// `wide` as the system is to get it: unchanged when it is an absolute path
// that fits the classic limit; else its full path, in the long-path form when
// that is too long for the limit (a short relative name in a deep current
// folder included), which the system would otherwise refuse.
Status SystemPath(std::wstring* wide) {
  const bool absolute = wide->size() >= 3 && (((*wide)[1] == L':' && ((*wide)[2] == L'\\' ||
                                                                     (*wide)[2] == L'/')) ||
                                              wide->starts_with(L"\\\\"));
  if (absolute && wide->size() < kClassicPathLimit) return Status::Ok();
  if (wide->starts_with(L"\\\\?\\") || wide->starts_with(L"\\\\.\\")) return Status::Ok();
  std::vector<wchar_t> buffer(wide->size() + MAX_PATH);
  for (;;) {
    const DWORD length = ::GetFullPathNameW(wide->c_str(), static_cast<DWORD>(buffer.size()),
                                            buffer.data(), nullptr);
    if (length == 0) return LastError();
    if (length < buffer.size()) {
      *wide = LongPathForm(std::wstring(buffer.data(), length));
      return Status::Ok();
    }
    buffer.resize(length);
  }
}

// The name handed to the system for the UTF-8 name `name` (see SystemPath).
Status ToSystemName(const std::string& name, std::wstring* wide) {
  if (Status status = ToWide(name, wide); !status.ok()) return status;
  if (wide->empty()) return Status::Ok();
  return SystemPath(wide);
}

int64_t FileTimeValue(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                              time.dwLowDateTime);
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.device = info.dwVolumeSerialNumber;
  identity.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  identity.modified = FileTimeValue(info.ftLastWriteTime);
  return identity;
}

// Owns a handle and closes it.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  void Reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }
  // Closes the handle; false (with the error set) when closing failed.
  bool Close() {
    if (!valid()) return true;
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The identity of the entry `wide` itself, a link not followed. Opening for
// attributes alone conflicts with no other program's sharing.
Status IdentifyEntry(const std::wstring& wide, FileIdentity* identity) {
  Handle entry(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry.valid()) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(entry.get(), &info) == 0) return LastError();
  *identity = IdentityOf(info);
  return Status::Ok();
}

// Opens `name` for reading, and only when it is a file on disk: a device or
// a pipe may block for ever or never end. The test is made on the opened
// handle, so that no swap of the name can slip another kind of entry in. A
// folder cannot be opened this way (no FILE_FLAG_BACKUP_SEMANTICS); the
// system's refusal is the message.
Status OpenRegularFileForReading(const std::string& name, Handle* file, LARGE_INTEGER* size) {
  std::wstring wide;
  if (Status status = ToSystemName(name, &wide); !status.ok()) return status;
  file->Reset(::CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file->valid()) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(file->get()) != FILE_TYPE_DISK ||
      ::GetFileInformationByHandle(file->get(), &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    file->Close();
    return Status::IOError(kNotRegular);
  }
  size->LowPart = info.nFileSizeLow;
  size->HighPart = static_cast<LONG>(info.nFileSizeHigh);
  return Status::Ok();
}

Status WriteAll(HANDLE file, const char* data, size_t size) {
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (::WriteFile(file, data, chunk, &written, nullptr) == 0) return LastError();
    data += written;
    size -= written;
  }
  return Status::Ok();
}

// The folder part of `name`, up to and including its last separator (a
// backslash, a slash or a drive's colon); empty for a bare name.
std::wstring FolderPrefix(const std::wstring& name) {
  const size_t last = name.find_last_of(kWindowsFolderEndsWide);
  return last == std::wstring::npos ? std::wstring() : name.substr(0, last + 1);
}

// True when `attributes` are those of a plain file: no folder, no link or
// other reparse point, no device.
bool IsRegularFile(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                        FILE_ATTRIBUTE_DEVICE)) == 0;
}

// A staged name in `folder` (as FolderPrefix gives it), as the system is to
// get it: ".tambrel-" and 16 random hexadecimal digits. Files a crash leaves
// under such names are recognisable as this program's.
Status RandomStagedName(const std::wstring& folder, std::random_device& random,
                        std::wstring* name) {
  wchar_t suffix[17];
  const unsigned long long bits =
      (static_cast<unsigned long long>(random()) << 32) ^ random() ^ ::GetTickCount64();
  for (int i = 0; i < 16; ++i) suffix[i] = L"0123456789abcdef"[(bits >> (4 * i)) & 15];
  suffix[16] = L'\0';
  *name = folder + L".tambrel-" + suffix;
  return SystemPath(name);
}

// Renames the entry open as `entry` (opened with DELETE access) to the full
// path `to` in the same volume, never over an entry that stands there. Made
// through the handle, it moves that very entry, whatever name it has now.
// False, with the error set, when the system refuses.
bool RenameOpenEntry(HANDLE entry, const std::wstring& to) {
  const size_t bytes = to.size() * sizeof(wchar_t);
  // The name runs on past the structure's one-character array.
  std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + bytes + sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(bytes);
  to.copy(rename->FileName, to.size());
  rename->FileName[to.size()] = L'\0';
  return ::SetFileInformationByHandle(entry, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

// A file written under a unique name beside the name it is meant for, and
// moved over that name only when whole. CREATE_NEW never opens an entry that
// is there already, link or not, and the move replaces a link itself, so the
// bytes can land nowhere else. Destroyed unpublished, it removes itself.
class WindowsStagedFile final : public StagedFile {
 public:
  WindowsStagedFile() = default;
  WindowsStagedFile(const WindowsStagedFile&) = delete;
  WindowsStagedFile& operator=(const WindowsStagedFile&) = delete;
  ~WindowsStagedFile() override { Abandon(); }

  // Creates the staged file for `final_name`: under `staged_name` in the
  // same folder when one is given, else under a unique name.
  Status Create(const std::wstring& final_name, const std::wstring& staged_name = {}) {
    final_name_ = final_name;
    const std::wstring folder = FolderPrefix(final_name);
    if (!staged_name.empty()) {
      std::wstring path = folder + staged_name;
      if (Status status = SystemPath(&path); !status.ok()) return status;
      file_.Reset(::CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES |
                                FILE_WRITE_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file_.valid()) return LastError();
      staged_name_ = std::move(path);
      return Status::Ok();
    }
    std::random_device random;
    // A name taken by a stray staged file is skipped; anything else fails.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::wstring candidate;
      if (Status status = RandomStagedName(folder, random, &candidate); !status.ok()) {
        return status;
      }
      file_.Reset(::CreateFileW(candidate.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES |
                                FILE_WRITE_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
      if (file_.valid()) {
        staged_name_ = std::move(candidate);
        return Status::Ok();
      }
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return ErrorStatus(error);
    }
    return ErrorStatus(ERROR_FILE_EXISTS);
  }

  HANDLE handle() const { return file_.get(); }

  // After a transient refusal to publish the handle is closed: the write
  // and the flush then fail as the system fails them on a closed handle.
  Status Write(std::string_view data) override {
    return WriteAll(file_.get(), data.data(), data.size());
  }

  Status Flush() override {
    if (::FlushFileBuffers(file_.get()) == 0) return LastError();
    return Status::Ok();
  }

  // The identity the file keeps once published. The time of the last write
  // is set here, on the open handle, so that closing it cannot move it.
  Status Identify(FileIdentity* identity) override {
    if (!file_.valid()) return ErrorStatus(ERROR_INVALID_HANDLE);
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    if (::SetFileTime(file_.get(), nullptr, nullptr, &now) == 0) return LastError();
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(file_.get(), &info) == 0) return LastError();
    *identity = IdentityOf(info);
    return Status::Ok();
  }

  // Closes the staged file and moves it over the final name (`replace`)
  // or to it where no entry stands; with `replace_only`, only over an entry
  // of that identity (else kChanged; see PublishOver). It takes the
  // attributes of the regular file it replaces, and keeps the usual ones
  // elsewhere. A move refused for a moment (Status::IsTransient) keeps the
  // staged file, and Publish may be called again; after any other failure
  // the staged file is gone and the final name holds what it held.
  Status Publish(bool replace, const std::optional<FileIdentity>& replace_only) override {
    if (!file_.Close()) {
      const Status status = LastError();
      Abandon();
      return status;
    }
    if (replace_only) return PublishOver(*replace_only);
    DWORD handed_on = 0;
    if (replace) {
      const DWORD replaced = ::GetFileAttributesW(final_name_.c_str());
      if (replaced != INVALID_FILE_ATTRIBUTES && IsRegularFile(replaced)) {
        handed_on = replaced & kCarriedAttributes;
      }
    }
    if (Status status = HandOn(handed_on); !status.ok()) return status;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : DWORD{0});
    if (::MoveFileExW(staged_name_.c_str(), final_name_.c_str(), flags) == 0) {
      const Status status = LastError();
      if (!status.IsTransient()) Abandon();
      return status;
    }
    staged_name_.clear();
    return Status::Ok();
  }

  // Closes and removes the staged file, if it is still there.
  void Abandon() {
    file_.Close();
    if (staged_name_.empty()) return;
    // A handed-on read-only attribute would keep the delete from working.
    ::SetFileAttributesW(staged_name_.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(staged_name_.c_str());
    staged_name_.clear();
  }

 private:
  // Gives the closed staged file the attributes `handed_on` (none: left as
  // it is); on failure the staged file is gone.
  Status HandOn(DWORD handed_on) {
    if (handed_on == 0 || ::SetFileAttributesW(staged_name_.c_str(), handed_on) != 0) {
      return Status::Ok();
    }
    const Status status = LastError();
    Abandon();
    return status;
  }

  // Puts the closed staged file under the final name over the entry
  // `expected` only. A check by name and then a replacing move would leave
  // a moment in which another program could put its file under the name,
  // and the move would replace that one. So the entry is opened, checked
  // and moved aside through one handle: opened without delete or write
  // sharing, it can be neither renamed, deleted nor written by anyone else
  // while the handle is open, so the entry moved aside is the one checked,
  // with the bytes it was checked with. The staged file then moves to the
  // emptied name without replacing, and the entry moved aside is deleted
  // through the handle. What stands under the name is never replaced: an
  // entry another program put there in the moment the name was empty fails
  // the publish as kChanged, and the expected file stays under its staged
  // name, which the message gives.
  //
  // Transient refusals keep the staged file and leave the entry where it
  // was, so that Publish may be called again: a program holding the entry
  // open without delete sharing, or for writing (kInUse); a read-only entry
  // or a folder (kAccessDenied, as Windows refuses to replace either, and
  // here Wine too); and a refused move of the staged file, after which the
  // entry is renamed back.
  Status PublishOver(const FileIdentity& expected) {
    // A first look, by name, conflicts with no sharing: another entry,
    // however another program holds it, fails as changed at once.
    FileIdentity standing;
    if (!IdentifyEntry(final_name_, &standing).ok() || standing != expected) {
      Abandon();
      return Status::Changed(kNotTheExpectedFile);
    }
    Handle entry(::CreateFileW(final_name_.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry.valid()) {
      const Status status = LastError();
      if (status.IsNotFound()) {
        Abandon();
        return Status::Changed(kNotTheExpectedFile);
      }
      if (!status.IsTransient()) Abandon();
      return status;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(entry.get(), &info) == 0) {
      const Status status = LastError();
      Abandon();
      return status;
    }
    if (IdentityOf(info) != expected) {
      Abandon();
      return Status::Changed(kNotTheExpectedFile);
    }
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (folder || (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      return ErrorStatus(ERROR_ACCESS_DENIED);
    }
    const DWORD handed_on =
        IsRegularFile(info.dwFileAttributes) ? info.dwFileAttributes & kCarriedAttributes : 0;
    if (Status status = HandOn(handed_on); !status.ok()) return status;

    std::wstring aside;
    if (Status status = MoveAside(entry.get(), &aside); !status.ok()) {
      if (!status.IsTransient()) Abandon();
      return status;
    }
    if (::MoveFileExW(staged_name_.c_str(), final_name_.c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
      const Status status = LastError();
      if (!RenameOpenEntry(entry.get(), final_name_)) {
        // Another program's entry took the emptied name (or it could not
        // be given back): that entry stays, and so does the expected one,
        // where it was moved.
        Abandon();
        return Status::Changed(std::string(kNotTheExpectedFile) +
                               "; the file that was to be replaced is now " +
                               ToUtf8(aside.data(), aside.size()));
      }
      if (!status.IsTransient()) Abandon();
      return status;
    }
    staged_name_.clear();
    // Should the delete fail, the old bytes stay under the staged name, like
    // a file a crash leaves, and the new ones stand under the name all the
    // same. (The structure's one member is set by position: the header's
    // DeleteFile macro renamed it.)
    FILE_DISPOSITION_INFO dispose = {TRUE};
    ::SetFileInformationByHandle(entry.get(), FileDispositionInfo, &dispose, sizeof dispose);
    return Status::Ok();
  }

  // Renames the entry open as `entry` to a new staged name beside the final
  // name, given in `*aside`. A name already taken is skipped.
  Status MoveAside(HANDLE entry, std::wstring* aside) {
    const std::wstring folder = FolderPrefix(final_name_);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (Status status = RandomStagedName(folder, random, aside); !status.ok()) return status;
      if (RenameOpenEntry(entry, *aside)) return Status::Ok();
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return ErrorStatus(error);
    }
    return ErrorStatus(ERROR_FILE_EXISTS);
  }

  std::wstring final_name_;
  std::wstring staged_name_;
  Handle file_;
};

// The lock file, opened with share mode 0 and FILE_FLAG_DELETE_ON_CLOSE:
// while the handle is open no other open of the file succeeds, and closing
// it, by destruction or by the end of the process, deletes the file before
// anyone else can open it. The handle is not inherited by started programs.
class WindowsFileLock final : public FileLock {
 public:
  explicit WindowsFileLock(HANDLE file) : file_(file) {}

 private:
  Handle file_;
};

// True when the entry `wide` is being deleted (a holder of its lock closing
// at this moment): Windows then refuses every open of it, even for its
// attributes, with "access denied", until the delete is done.
bool DeletePending(const std::wstring& wide) {
  return ::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES &&
         ::GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace

bool WindowsFileSystem::FileExists(const std::string& name) {
  std::wstring wide;
  if (name.empty() || !ToSystemName(name, &wide).ok()) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  // A link: what counts is what it leads to, and a dangling one leads nowhere.
  Handle target(::CreateFileW(wide.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!target.valid() || ::GetFileInformationByHandle(target.get(), &info) == 0) return false;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Status WindowsFileSystem::RenameFile(const std::string& from, const std::string& to) {
  std::wstring wide_from, wide_to;
  if (Status status = ToSystemName(from, &wide_from); !status.ok()) return status;
  if (Status status = ToSystemName(to, &wide_to); !status.ok()) return status;
  if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(), 0) == 0) return LastError();
  return Status::Ok();
}

Status WindowsFileSystem::CopyFile(const std::string& from, const std::string& to) {
  std::wstring wide_to;
  if (Status status = ToSystemName(to, &wide_to); !status.ok()) return status;
  Handle in;
  LARGE_INTEGER size;
  if (Status status = OpenRegularFileForReading(from, &in, &size); !status.ok()) return status;

  WindowsStagedFile out;
  Status status = out.Create(wide_to);
  std::vector<char> buffer(1 << 16);
  while (status.ok()) {
    DWORD got = 0;
    if (::ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) ==
        0) {
      status = LastError();
      break;
    }
    if (got == 0) break;
    status = WriteAll(out.handle(), buffer.data(), got);
  }
  // The copy may end up as the cleaned file itself, so it goes to the device.
  if (status.ok()) status = out.Flush();
  if (status.ok()) status = out.Publish(/*replace=*/true, std::nullopt);
  return status;
}

Status WindowsFileSystem::CopyPermissions(const std::string& from, const std::string& to) {
  std::wstring wide_from, wide_to;
  if (Status status = ToSystemName(from, &wide_from); !status.ok()) return status;
  if (Status status = ToSystemName(to, &wide_to); !status.ok()) return status;
  const DWORD source = ::GetFileAttributesW(wide_from.c_str());
  if (source == INVALID_FILE_ATTRIBUTES) return LastError();
  // FILE_FLAG_OPEN_REPARSE_POINT: a link swapped in under `to` is opened as
  // itself and refused, so its target's attributes are never touched.
  Handle target(::CreateFileW(wide_to.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!target.valid()) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(target.get(), &info) == 0) return LastError();
  if (::GetFileType(target.get()) != FILE_TYPE_DISK || !IsRegularFile(info.dwFileAttributes)) {
    return Status::IOError(kNotRegular);
  }
  FILE_BASIC_INFO basic = {};  // times of zero are left as they are
  basic.FileAttributes = (info.dwFileAttributes & ~kCarriedAttributes) |
                         (source & kCarriedAttributes);
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (::SetFileInformationByHandle(target.get(), FileBasicInfo, &basic, sizeof basic) == 0) {
    return LastError();
  }
  return Status::Ok();
}

Status WindowsFileSystem::DeleteFile(const std::string& name) {
  std::wstring wide;
  if (Status status = ToSystemName(name, &wide); !status.ok()) return status;
  if (::DeleteFileW(wide.c_str()) == 0) return LastError();
  return Status::Ok();
}

Status WindowsFileSystem::ReadFile(const std::string& name, std::string* contents) {
  contents->clear();
  Handle in;
  LARGE_INTEGER size;
  if (Status status = OpenRegularFileForReading(name, &in, &size); !status.ok()) return status;
  // The size is only a hint: the file may change while it is read.
  std::string data;
  if (size.QuadPart > 0) data.reserve(static_cast<size_t>(size.QuadPart));
  std::vector<char> buffer(1 << 16);
  for (;;) {
    DWORD got = 0;
    if (::ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) ==
        0) {
      return LastError();
    }
    if (got == 0) break;
    data.append(buffer.data(), got);
  }
  contents->swap(data);
  return Status::Ok();
}

Status WindowsFileSystem::NewWritableFile(const std::string& name, const WriteOptions& options,
                                          std::unique_ptr<WritableFile>* file) {
  file->reset();
  const CreateMode mode = options.mode;
  std::wstring wide;
  if (Status status = ToSystemName(name, &wide); !status.ok()) return status;
  // Checked here too so that a taken name fails before anything is written;
  // the move at Close() is what makes it sure. A folder is never replaced;
  // the system refuses a folder as a file with "access denied".
  const DWORD existing = ::GetFileAttributesW(wide.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    const bool folder = (existing & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                        (existing & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (folder) return ErrorStatus(ERROR_ACCESS_DENIED);
    if (mode == CreateMode::kMustNotExist) return ErrorStatus(ERROR_FILE_EXISTS);
  }
  std::wstring staged_name;
  if (Status status = ToWide(options.staged_name, &staged_name); !status.ok()) return status;
  auto staged = std::make_unique<WindowsStagedFile>();
  if (Status status = staged->Create(wide, staged_name); !status.ok()) return status;
  *file = std::make_unique<StagedWritableFile>(std::move(staged), options,
                                               ErrorStatus(ERROR_INVALID_HANDLE));
  return Status::Ok();
}

Status WindowsFileSystem::Identify(const std::string& name, FileIdentity* identity) {
  std::wstring wide;
  if (Status status = ToSystemName(name, &wide); !status.ok()) return status;
  return IdentifyEntry(wide, identity);
}

Status WindowsFileSystem::StoredName(const std::string& name, std::string* stored) {
  const size_t separator = name.find_last_of(kWindowsFolderEnds);
  const std::string folder = separator == std::string::npos ? "" : name.substr(0, separator + 1);
  const std::string last = name.substr(folder.size());
  std::wstring wide;
  if (Status status = ToSystemName(name, &wide); !status.ok()) return status;
  // A pattern would list some other file: such a name has no one spelling.
  if (last.empty() || last == "." || last == ".." ||
      last.find_first_of("*?") != std::string::npos) {
    FileIdentity ignored;
    if (Status found = IdentifyEntry(wide, &ignored); !found.ok()) return found;
    *stored = name;
    return Status::Ok();
  }
  WIN32_FIND_DATAW found;
  const HANDLE search =
      ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return LastError();
  ::FindClose(search);
  const std::string spelled = ToUtf8(found.cFileName, ::wcslen(found.cFileName));
  *stored = spelled.empty() ? name : folder + spelled;
  return Status::Ok();
}

Status WindowsFileSystem::MakeWritable(const std::string& name) {
  std::wstring wide;
  if (Status status = ToSystemName(name, &wide); !status.ok()) return status;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0 || !IsRegularFile(attributes)) {
    return Status::Ok();
  }
  DWORD writable = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
  if (writable == 0) writable = FILE_ATTRIBUTE_NORMAL;
  if (::SetFileAttributesW(wide.c_str(), writable) == 0) return LastError();
  return Status::Ok();
}

Status WindowsFileSystem::CheckName(const std::string& name) {
  if (Status reserved = CheckWindowsName(name); !reserved.ok()) return reserved;
  // The limits of the system's own calls, so that a rehearsal that only
  // asks here fails where the real call would: 255 UTF-16 units for the
  // last part, and the long-path form's 32,767 for the whole path.
  std::wstring wide;
  if (Status converted = ToWide(name, &wide); !converted.ok()) return converted;
  if (wide.empty()) return Status::Ok();  // no file at all: the file calls tell
  const size_t separator = wide.find_last_of(kWindowsFolderEndsWide);
  const size_t last = separator == std::wstring::npos ? wide.size() : wide.size() - separator - 1;
  if (last > kLongestNamePart) return ErrorStatus(ERROR_FILENAME_EXCED_RANGE);
  if (Status full = SystemPath(&wide); !full.ok()) return full;
  if (wide.size() > kLongestPath) return ErrorStatus(ERROR_FILENAME_EXCED_RANGE);
  return Status::Ok();
}

Status WindowsFileSystem::SyncFolderOf(const std::string&) { return Status::Ok(); }

Status WindowsFileSystem::FullPath(const std::string& name, std::string* path) {
  std::wstring wide;
  if (Status status = ToWide(name, &wide); !status.ok()) return status;
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()),
                                            buffer.data(), nullptr);
    if (length == 0) return LastError();
    // A buffer too small: the length returned counts the terminating NUL.
    if (length < buffer.size()) {
      *path = ToUtf8(buffer.data(), length);
      return Status::Ok();
    }
    buffer.resize(length);
  }
}

Status WindowsFileSystem::ExecutablePath(std::string* path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return LastError();
    // A cut name fills the buffer exactly: try a larger one.
    if (length < buffer.size()) {
      *path = ToUtf8(buffer.data(), length);
      return Status::Ok();
    }
    buffer.resize(buffer.size() * 2);
  }
}

Status WindowsFileSystem::LockFile(const std::string& name, std::unique_ptr<FileLock>* lock) {
  lock->reset();
  std::wstring wide;
  if (Status status = ToSystemName(name, &wide); !status.ok()) return status;
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
  // FILE_FLAG_OPEN_REPARSE_POINT: a link under the name is opened as
  // itself, so neither the open nor the delete on close reaches its target.
  constexpr DWORD kFlags =
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT;
  const auto held = [] { return ErrorStatus(ERROR_SHARING_VIOLATION); };
  // A holder that lets go deletes the file, so a lock file may vanish
  // between one step and the next: then it is made afresh. A few rounds are
  // enough unless other holders keep taking and dropping the lock.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // CREATE_NEW makes a file of our own and never opens what stands there.
    HANDLE file = ::CreateFileW(wide.c_str(), kAccess, 0, nullptr, CREATE_NEW, kFlags, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      *lock = std::make_unique<WindowsFileLock>(file);
      return Status::Ok();
    }
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      if (error == ERROR_ACCESS_DENIED && DeletePending(wide)) return held();
      return ErrorStatus(error);
    }
    // A lock file stands there: another holder's, or one a power loss left.
    // It is opened only when it is a plain file, since the delete on close
    // would remove a link or a folder opened so; only one put under the name
    // between this look and the open below is removed with the refusal.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND) continue;
      if (error == ERROR_ACCESS_DENIED) return held();  // being deleted
      return ErrorStatus(error);
    }
    if (!IsRegularFile(attributes)) return Status::IOError(kNotRegular);
    file = ::CreateFileW(wide.c_str(), kAccess, 0, nullptr, OPEN_EXISTING, kFlags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND) continue;
      if (error == ERROR_ACCESS_DENIED && DeletePending(wide)) return held();
      return ErrorStatus(error);  // a sharing violation: another holder has it
    }
    auto opened = std::make_unique<WindowsFileLock>(file);
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(file, &info) == 0) return LastError();
    if (!IsRegularFile(info.dwFileAttributes)) return Status::IOError(kNotRegular);
    *lock = std::move(opened);
    return Status::Ok();
  }
  return held();
}

}  // namespace tambrel
