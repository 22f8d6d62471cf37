// StartProgram and WaitForProgram over CreateProcessW: the arguments go as
// one UTF-16 command line quoted by WindowsCommandLine, the output files
// as inherited handles.

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "support/Subprocess.h"

namespace tambrel::testing {
namespace {

// `text` (UTF-8) in UTF-16; empty when it is not valid UTF-8.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                        static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// Closes a handle when it goes.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// A handle the started program inherits: `name` opened for writing
// (created or truncated), or for reading when `write` is false.
HANDLE OpenInheritable(const std::wstring& name, bool write) {
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  return ::CreateFileW(name.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProcessHandle StartProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::string& out_path, const std::string& err_path) {
  const OwnedHandle out(OpenInheritable(Wide(out_path), true));
  const OwnedHandle err(OpenInheritable(Wide(err_path), true));
  const OwnedHandle in(OpenInheritable(L"NUL", false));
  if (!out.valid() || !err.valid() || !in.valid()) {
    ADD_FAILURE() << "cannot open the output files " << out_path << " and " << err_path
                  << " (error " << ::GetLastError() << ")";
    return {};
  }

  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  const std::wstring command_line = Wide(WindowsCommandLine(words));
  const std::wstring application = Wide(program);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.get();
  startup.hStdOutput = out.get();
  startup.hStdError = err.get();
  PROCESS_INFORMATION started{};
  // Under Wine a start now and then fails with an internal error while
  // other tests start programs; nothing has started then, and a later try
  // does. Any other failure is reported at once.
  constexpr int kTries = 3;
  for (int tried = 1;; ++tried) {
    // The command line must be writable: CreateProcessW may change it in
    // place, so each try takes a fresh copy.
    std::wstring writable = command_line;
    if (::CreateProcessW(application.c_str(), writable.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         nullptr, &startup, &started)) {
      break;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_INTERNAL_ERROR || tried == kTries) {
      ADD_FAILURE() << "cannot start " << program << " (error " << error << ")";
      return {};
    }
    ::Sleep(200);
  }
  ::CloseHandle(started.hThread);
  return {started.hProcess, started.dwProcessId};
}

int WaitForProgram(ProcessHandle program) {
  if (program.process == nullptr) return -1;
  const OwnedHandle process(program.process);
  DWORD code = 0;
  if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(process.get(), &code)) {
    return -1;
  }
  return static_cast<int>(code);
}

}  // namespace tambrel::testing
