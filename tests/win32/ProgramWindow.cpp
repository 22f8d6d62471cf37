/*
 * Runs Tambrel.exe as a separate process and observes it from outside through window messages,
 * window searches and reads of its memory. Start comes first: it fills process_ and window_, on
 * which the other methods rely. Methods that wait for a window or for the focus poll through
 * PollUntil. Close asks the program to end by itself, and the destructor terminates it if it is
 * still running.
 */
#include "ProgramWindow.h"

#include <winternl.h>

#include <chrono>
#include <cstddef>
#include <thread>

namespace tambrel::testing {
namespace {

// Every wait is bounded: a program that hangs fails the test instead.
constexpr auto kPatience = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(50);

// Calls `found` repeatedly, so a callback that stores a result must bear being run many times.
template <typename Found>
bool PollUntil(Found&& found) {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < give_up) {
    if (found()) return true;
    std::this_thread::sleep_for(kPoll);
  }
  // One last look, for a condition that came true during the final sleep.
  return found();
}

std::wstring FolderOfThisProgram() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring folder(path, length);
  // Keeps the separator so that a file name can be appended directly. Without one, npos + 1 wraps
  // to 0 and the folder is empty.
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

struct TopLevelSearch {
  DWORD process_id;
  const wchar_t* window_class;
  std::vector<HWND> found;
};

// Returns TRUE even after a match, since FALSE would end the enumeration and lose further windows.
BOOL CALLBACK CollectTopLevel(HWND window, LPARAM search_address) {
  auto* search = reinterpret_cast<TopLevelSearch*>(search_address);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner == search->process_id && ::IsWindowVisible(window) &&
      ClassOf(window) == search->window_class) {
    search->found.push_back(window);
  }
  return TRUE;
}

// EnumWindows makes its calls before it returns, so passing the address of a local is enough.
std::vector<HWND> TopLevelWindows(DWORD process_id, const wchar_t* window_class) {
  TopLevelSearch search{process_id, window_class, {}};
  ::EnumWindows(&CollectTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Copies `size` bytes at `address` in `process` to `into`, all or nothing.
bool ReadFrom(HANDLE process, const void* address, void* into, size_t size) {
  SIZE_T got = 0;
  return ::ReadProcessMemory(process, address, into, size, &got) && got == size;
}

// GetCurrentDirectoryW's form of the folder the system keeps with its
// closing backslash.
std::wstring WithoutClosingBackslash(std::wstring folder) {
  // "C:\" keeps its backslash, while "C:\Jogo\" becomes "C:\Jogo".
  const bool drive_root = folder.size() == 3 && folder[1] == L':';
  if (!drive_root && folder.size() > 1 && folder.back() == L'\\') folder.pop_back();
  return folder;
}

}  // namespace

// Sends WM_GETTEXT because GetWindowText does not fetch the text of a control in another process.
// The timeout keeps a hung program from blocking the test, and text beyond 1023 characters is cut
// off.
std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  DWORD_PTR copied = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                             SMTO_BLOCK, 10000, &copied)) {
    return L"<no answer>";
  }
  return std::wstring(text, static_cast<size_t>(copied));
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  const int length = ::GetClassNameW(window, name, 256);
  return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

// The first call measures and the second converts. Empty text returns early because the system
// call rejects a length of 0; as the length is passed explicitly, no terminating null is counted.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        size);
  return wide;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        size, nullptr, nullptr);
  return narrow;
}

// The first call's size includes the terminating null and the second's length does not: 8 and 7
// for "C:\Jogo". A length that is not below the size means failure or a folder that has grown
// meanwhile, and gives an empty string.
std::wstring OwnCurrentFolder() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(size, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(size, folder.data());
  folder.resize(length < size ? length : 0);
  return folder;
}

ProgramWindow::~ProgramWindow() {
  if (process_.hProcess == nullptr) return;
  // A wait of 0 ms only asks whether the process still runs. Termination is asynchronous, so a
  // bounded wait follows it before the handles are closed.
  if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(process_.hProcess, 99);
    ::WaitForSingleObject(process_.hProcess, 10000);
  }
  ::CloseHandle(process_.hThread);
  ::CloseHandle(process_.hProcess);
}

bool ProgramWindow::Start(std::wstring* error) {
  const std::wstring program = FolderOfThisProgram() + L"Tambrel.exe";
  // Quoted because the folder may contain blanks, and kept in a non-const string because
  // CreateProcessW may write to this buffer.
  std::wstring command_line = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process_)) {
    *error = L"cannot start " + program + L": error " + std::to_wstring(::GetLastError());
    // Cleared so that the destructor sees no process to end.
    process_ = {};
    return false;
  }
  ::WaitForInputIdle(process_.hProcess, 30000);
  // An idle program need not show its form yet, so the window is polled for. If it never appears,
  // the process keeps running until the destructor ends it.
  const bool shown = PollUntil([&] {
    const std::vector<HWND> windows = TopLevelWindows(process_.dwProcessId, L"TForm1");
    if (windows.empty()) return false;
    window_ = windows.front();
    return true;
  });
  if (!shown) *error = L"no visible TForm1 window of " + program;
  return shown;
}

// Lists direct children only, not their own children. Bounds arrive in screen coordinates and are
// mapped to the client area of window_, the rectangle being passed as its two corner points.
std::vector<Control> ProgramWindow::Children() const {
  std::vector<Control> children;
  for (HWND child = ::GetWindow(window_, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    Control control;
    control.handle = child;
    control.window_class = ClassOf(child);
    control.text = TextOf(child);
    ::GetWindowRect(child, &control.bounds);
    ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&control.bounds), 2);
    control.style = ::GetWindowLongPtrW(child, GWL_STYLE);
    children.push_back(control);
  }
  return children;
}

// GetFocus sees only the calling thread's input queue, so the program's first thread is asked
// about instead. Null means either no focus or a failed query.
HWND ProgramWindow::Focus() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!::GetGUIThreadInfo(process_.dwThreadId, &info)) return nullptr;
  return info.hwndFocus;
}

// Returns the last reading: `from` itself if the time runs out, or null if the focus was on no
// window at that moment.
HWND ProgramWindow::WaitForFocusAway(HWND from) const {
  HWND now = nullptr;
  PollUntil([&] {
    now = Focus();
    return now != from;
  });
  return now;
}

bool ProgramWindow::WaitForFocusOn(HWND control) const {
  return PollUntil([&] { return Focus() == control; });
}

// Follows a chain of pointers in the other process: process information, PEB, parameters, folder
// entry, characters. These addresses mean nothing in this process, so each step is copied with
// ReadFrom. The offsets come from this program's own headers, hence both programs must have the
// same pointer size.
std::wstring ProgramWindow::CurrentFolder() const {
  constexpr wchar_t kUnreadable[] = L"<unreadable>";
  PROCESS_BASIC_INFORMATION basic{};
  ULONG got = 0;
  if (!NT_SUCCESS(::NtQueryInformationProcess(process_.hProcess, ProcessBasicInformation,
                                              &basic, sizeof basic, &got))) {
    return kUnreadable;
  }
  const auto* peb = reinterpret_cast<const std::byte*>(basic.PebBaseAddress);
  const std::byte* parameters = nullptr;
  if (!ReadFrom(process_.hProcess, peb + offsetof(PEB, ProcessParameters), &parameters,
                sizeof parameters)) {
    return kUnreadable;
  }
  // The current folder's entry follows the console handle, the console
  // flags and the three standard handles among the parameters' fields
  // that winternl.h leaves unnamed: a counted string of the folder.
  UNICODE_STRING folder{};
  // The flags take up a full pointer's space through alignment, which makes five slots: 40 bytes
  // in a 64-bit program.
  const std::byte* folder_entry =
      parameters + offsetof(RTL_USER_PROCESS_PARAMETERS, Reserved2) + 5 * sizeof(PVOID);
  if (parameters == nullptr ||
      !ReadFrom(process_.hProcess, folder_entry, &folder, sizeof folder)) {
    return kUnreadable;
  }
  // Length counts bytes without a terminating null, so 6 bytes make the 3 characters of "C:\".
  std::wstring text(folder.Length / sizeof(wchar_t), L'\0');
  if (!ReadFrom(process_.hProcess, folder.Buffer, text.data(), text.size() * sizeof(wchar_t))) {
    return kUnreadable;
  }
  return WithoutClosingBackslash(text);
}

// #32770 is the system's dialog class, so other visible dialogs of that class in the process are
// listed too.
std::vector<HWND> ProgramWindow::MessageBoxes() const {
  return TopLevelWindows(process_.dwProcessId, L"#32770");
}

// Returns null if no box appears in time.
HWND ProgramWindow::WaitForMessageBox() const {
  HWND box = nullptr;
  PollUntil([&] {
    const std::vector<HWND> boxes = MessageBoxes();
    if (boxes.empty()) return false;
    box = boxes.front();
    return true;
  });
  return box;
}

// True needs both the window gone and, after that, an answer from the main window within 30
// seconds.
bool ProgramWindow::WaitUntilGone(HWND box) const {
  if (!PollUntil([&] { return !::IsWindow(box); })) return false;
  // Answered by the main loop, or by the loop of a box shown meanwhile:
  // either way every box the program shows by now is on screen.
  DWORD_PTR ignored = 0;
  return ::SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_BLOCK, 30000, &ignored) != 0;
}

// The message is posted, not sent, so a box shown while closing cannot block this call. On a
// timeout the exit code stays unwritten and the process is left running.
bool ProgramWindow::Close(DWORD* exit_code) {
  ::PostMessageW(window_, WM_CLOSE, 0, 0);
  if (::WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0) return false;
  return ::GetExitCodeProcess(process_.hProcess, exit_code) != 0;
}

}  // namespace tambrel::testing
