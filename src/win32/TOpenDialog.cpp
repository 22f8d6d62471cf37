#include "win32/TOpenDialog.h"

#include <commdlg.h>
#include <objbase.h>
#include <shobjidl.h>

#include <vector>

#include "win32/FolderOfPath.h"
#include "win32/WideText.h"

namespace tambrel::win32 {
namespace {

// Releases a COM interface when it goes out of scope.
template <typename Interface>
class ComPointer {
 public:
  ComPointer() = default;
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  ~ComPointer() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Interface* operator->() const { return pointer_; }
  Interface** Receive() { return &pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace

bool TOpenDialog::Execute() {
  std::wstring chosen;
  const Outcome outcome = ExecuteItemDialog(&chosen);
  const bool confirmed = outcome == Outcome::kConfirmed ||
                         (outcome == Outcome::kUnavailable && ExecuteClassicDialog(&chosen));
  if (!confirmed || chosen.empty()) return false;
  file_name_ = Utf8FromWide(chosen);
  // The classic dialog makes the chosen file's folder the current one, and
  // a relative name typed next into the window is meant to resolve there;
  // the newer dialog does not do so of itself. Setting it here makes both
  // the same. A folder that cannot be made current leaves the current one
  // as it was: the confirmed name is a full path either way.
  const std::wstring folder = FolderOfPath(chosen);
  if (!folder.empty()) ::SetCurrentDirectoryW(folder.c_str());
  return true;
}

TOpenDialog::Outcome TOpenDialog::ExecuteItemDialog(std::wstring* chosen) const {
  ComPointer<IFileOpenDialog> dialog;
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog,
                                reinterpret_cast<void**>(dialog.Receive())))) {
    return Outcome::kUnavailable;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(dialog->GetOptions(&options)) ||
      FAILED(dialog->SetOptions(options & ~FOS_FILEMUSTEXIST))) {
    return Outcome::kUnavailable;
  }
  const std::wstring initial = WideFromUtf8(file_name_);
  if (FAILED(dialog->SetFileName(initial.c_str()))) return Outcome::kUnavailable;
  // Cancelling and a dialog that cannot be shown both end here: neither
  // changes anything.
  if (FAILED(dialog->Show(owner_))) return Outcome::kCancelled;
  ComPointer<IShellItem> item;
  if (FAILED(dialog->GetResult(item.Receive())) || !item) return Outcome::kCancelled;
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) {
    return Outcome::kCancelled;
  }
  chosen->assign(path);
  ::CoTaskMemFree(path);
  return Outcome::kConfirmed;
}

bool TOpenDialog::ExecuteClassicDialog(std::wstring* chosen) const {
  // Room for a long path; a longer choice fails the dialog, which then
  // changes nothing.
  std::vector<wchar_t> name(32768, L'\0');
  const std::wstring initial = WideFromUtf8(file_name_);
  if (initial.size() < name.size()) initial.copy(name.data(), initial.size());
  OPENFILENAMEW request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner_;
  request.lpstrFile = name.data();
  request.nMaxFile = static_cast<DWORD>(name.size());
  request.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
  if (!::GetOpenFileNameW(&request)) return false;
  chosen->assign(name.data());
  return true;
}

}  // namespace tambrel::win32
