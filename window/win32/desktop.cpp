#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/windows/system_error_text.hpp"
#include "platform/windows/wide_text.hpp"
#include "window/desktop_services.hpp"

namespace velmo {
namespace {

using platform::windows::to_utf8;
using platform::windows::to_wide;

// COM on this thread for the scope's length, in a single-threaded apartment as the
// shell wants; a thread already in another apartment keeps it.
class ComScope {
 public:
  ComScope() : initialized_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (initialized_) ::CoUninitialize();
  }

 private:
  bool initialized_;
};

struct ComReleaser {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <typename Interface>
using ComPtr = std::unique_ptr<Interface, ComReleaser>;

struct CoTaskMemFreer {
  void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

struct WindowDestroyer {
  void operator()(HWND window) const { ::DestroyWindow(window); }
};
using WindowPtr = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

[[noreturn]] void fail(const std::string& what, HRESULT result) {
  throw std::runtime_error(what + ": " + platform::windows::system_error_text(static_cast<unsigned long>(result)));
}

bool is_folder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// What a dialog picks: its title, its options and the text when it cannot be shown.
struct DialogKind {
  const wchar_t* title;
  FILEOPENDIALOGOPTIONS options;
  const char* failure;
};

const DialogKind kFolderDialog{L"选择文件夹", FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST,
                               "无法显示文件夹选择窗口"};
const DialogKind kFileDialog{L"选择 cookies.txt 文件", FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST,
                             "无法显示文件选择窗口"};

// Runs on a thread of its own, which the dialog's modal loop occupies until it closes.
std::string show_dialog(const DialogKind& kind, const std::string& start_folder) {
  ComScope com;
  // Stands in for an owner window, so the dialog belongs to no window of the program
  // and stays above other windows.
  WindowPtr anchor(::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                     nullptr, ::GetModuleHandleW(nullptr), nullptr));
  IFileOpenDialog* raw_dialog = nullptr;
  HRESULT result = ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&raw_dialog));
  if (FAILED(result)) fail(kind.failure, result);
  ComPtr<IFileOpenDialog> dialog(raw_dialog);

  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | kind.options);
  dialog->SetTitle(kind.title);
  dialog->SetOkButtonLabel(L"选择");
  // A missing start folder is not created; the dialog then picks where to start.
  const std::wstring start = to_wide(start_folder);
  IShellItem* raw_start = nullptr;
  if (is_folder(start) && SUCCEEDED(::SHCreateItemFromParsingName(start.c_str(), nullptr, IID_PPV_ARGS(&raw_start)))) {
    ComPtr<IShellItem> start_item(raw_start);
    dialog->SetFolder(start_item.get());
  }

  result = dialog->Show(anchor.get());
  if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return {};
  if (FAILED(result)) fail(kind.failure, result);
  IShellItem* raw_chosen = nullptr;
  if (FAILED(dialog->GetResult(&raw_chosen))) return {};
  ComPtr<IShellItem> chosen(raw_chosen);
  wchar_t* raw_path = nullptr;
  if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &raw_path))) return {};
  std::unique_ptr<wchar_t, CoTaskMemFreer> path(raw_path);
  return to_utf8(path.get());
}

class ShellDesktop final : public Desktop {
 public:
  std::string choose_folder(const std::string& start_folder) override { return choose(kFolderDialog, start_folder); }

  std::string choose_file(const std::string& start_folder) override { return choose(kFileDialog, start_folder); }

  void open_path(const std::string& path) override {
    // The shell would see only the part before a NUL and open something else.
    if (path.find('\0') != std::string::npos) throw std::runtime_error("路径中含有空字符，无法打开");
    ComScope com;
    const std::wstring file = to_wide(path);
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof(request);
    // Errors come back here instead of in a message box.
    request.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    request.lpVerb = L"open";
    request.lpFile = file.c_str();
    request.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&request)) {
      throw std::runtime_error("无法打开 " + path + ": " + platform::windows::system_error_text(::GetLastError()));
    }
  }

 private:
  static std::string choose(const DialogKind& kind, const std::string& start_folder) {
    std::string chosen;
    std::exception_ptr failure;
    std::thread([&] {
      try {
        chosen = show_dialog(kind, start_folder);
      } catch (...) {
        failure = std::current_exception();
      }
    }).join();
    if (failure) std::rethrow_exception(failure);
    return chosen;
  }
};

}  // namespace

std::shared_ptr<Desktop> make_desktop() { return std::make_shared<ShellDesktop>(); }

}  // namespace velmo
