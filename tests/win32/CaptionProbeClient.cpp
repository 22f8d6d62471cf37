/*
 * Fetches the caption measures from another process. MeasureCaptions loads the probe library,
 * hooks it onto the window's thread, creates a hidden receiving window and only then sends the
 * probe message. The reply reaches Receive while that send is still waiting, and fills the
 * caller's vector through the pointer in the window's user data. The receiver, the hook and the
 * library are released before the result is judged.
 */
#include "CaptionProbeClient.h"

namespace tambrel::testing {
namespace {

constexpr wchar_t kReceiverClass[] = L"TambrelWindowTest.CaptionReceiver";

// The receiving window keeps the reply in the vector its user data points
// to.
LRESULT CALLBACK Receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_COPYDATA) return ::DefWindowProcW(window, message, wparam, lparam);
  auto* measures =
      reinterpret_cast<std::vector<CaptionMeasure>*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  const auto* reply = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
  // A size that is not a whole number of CaptionMeasure means the two sides disagree on the
  // struct; the vector is then left as it was.
  if (measures == nullptr || reply->dwData != kCaptionProbeReply ||
      reply->cbData % sizeof(CaptionMeasure) != 0) {
    return FALSE;
  }
  const auto* first = static_cast<const CaptionMeasure*>(reply->lpData);
  // Copied here because the data of a WM_COPYDATA is valid only while the message is handled.
  measures->assign(first, first + reply->cbData / sizeof(CaptionMeasure));
  return TRUE;
}

std::wstring FolderOfThisProgram() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring folder(path, length);
  // Keeps the closing separator, so a file name can be appended directly: in "C:\t\a.exe" the last
  // separator is at 4, and the first 5 characters, "C:\t\", remain. Without a separator, npos + 1
  // is 0 and the result is empty.
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

}  // namespace

bool MeasureCaptions(HWND window, std::vector<CaptionMeasure>* measures, std::wstring* error) {
  measures->clear();
  const std::wstring library_path = FolderOfThisProgram() + kCaptionProbeLibrary;
  HMODULE library = ::LoadLibraryW(library_path.c_str());
  if (library == nullptr) {
    *error = L"cannot load " + library_path + L": error " + std::to_wstring(::GetLastError());
    return false;
  }
  // Through the generic function type: the address is of a hook procedure.
  auto* hook_procedure = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void (*)()>(::GetProcAddress(library, kCaptionProbeHook)));
  const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
  // Thread 0 must not reach SetWindowsHookExW, which would take it as a hook on all threads of the
  // desktop.
  HHOOK hook = hook_procedure != nullptr && thread != 0
                   ? ::SetWindowsHookExW(WH_CALLWNDPROC, hook_procedure, library, thread)
                   : nullptr;
  if (hook == nullptr) {
    *error = L"cannot hook the window's thread: error " + std::to_wstring(::GetLastError());
    ::FreeLibrary(library);
    return false;
  }

  // The class stays registered after the first call; later calls in the same process fail to
  // register it again and use the existing one.
  WNDCLASSW receiver_class{};
  receiver_class.lpfnWndProc = &Receive;
  receiver_class.hInstance = ::GetModuleHandleW(nullptr);
  receiver_class.lpszClassName = kReceiverClass;
  ::RegisterClassW(&receiver_class);
  HWND receiver = ::CreateWindowExW(0, kReceiverClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    receiver_class.hInstance, nullptr);
  ::SetWindowLongPtrW(receiver, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(measures));
  // Not SMTO_BLOCK: the reply is sent to this thread while it waits.
  DWORD_PTR ignored = 0;
  const bool answered =
      ::SendMessageTimeoutW(window, ::RegisterWindowMessageW(kCaptionProbeMessage),
                            reinterpret_cast<WPARAM>(receiver), 0, SMTO_NORMAL, 30000,
                            &ignored) != 0;
  ::DestroyWindow(receiver);
  ::UnhookWindowsHookEx(hook);
  ::FreeLibrary(library);
  // An answer alone does not prove that the hook ran, since the window procedure answers too; an
  // empty vector therefore counts as failure, also for a window without children.
  if (!answered || measures->empty()) {
    *error = L"the caption probe sent no measures";
    measures->clear();
    return false;
  }
  return true;
}

}  // namespace tambrel::testing
