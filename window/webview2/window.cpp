// Everything that needs WebView2.h, kept in this one file: the header is large.
#include <WebView2.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/path_text.hpp"
#include "platform/windows/wide_text.hpp"
#include "shell/bridge.hpp"
#include "window/bridge_protocol.hpp"
#include "window/bridge_script.hpp"
#include "window/close_question.hpp"
#include "window/dispatch.hpp"
#include "window/page_address.hpp"
#include "window/webview2/com_objects.hpp"
#include "window/webview2/edit_menu.hpp"
#include "window/webview2/frame.hpp"
#include "window/webview2/loader.hpp"
#include "window/webview2/page_location.hpp"
#include "window/webview2/startup_failure.hpp"
#include "window/webview2/user_data_folder.hpp"
#include "window/webview2/window_geometry.hpp"
#include "window/window.hpp"

namespace velmo::ui {

using platform::windows::to_utf8;
using platform::windows::to_wide;
using webview2::ComRef;
using webview2::make_handler;
using webview2::StartupFailure;

// Only the UI thread changes these fields. Worker threads hold a shared_ptr so that the State
// outlives their work, and use nothing but api and jobs. The COM references form cycles, as the
// view's handlers hold the State in turn; the destroyed event breaks them by emptying the
// references.
struct MainWindow::State {
  State(Api& bridge_api, webview2::PageLocation where) : api(bridge_api), page(std::move(where)) {}

  Api& api;
  webview2::PageLocation page;  // its uri becomes the file's where the runtime maps no host
  HWND frame = nullptr;         // null once the window is destroyed
  ComRef<ICoreWebView2Environment> environment;
  bool view_requested = false;
  ComRef<ICoreWebView2Controller> controller;
  ComRef<ICoreWebView2> view;
  bool closed = false;
  bool stopping = false;    // stop_and_close has begun
  bool page_ready = false;  // the page has loaded once; scripts wait for it
  std::deque<std::wstring> waiting_scripts;
  std::shared_ptr<JobControl> jobs;
  std::function<void()> page_loaded;  // called, then dropped, at the first finished load
};

namespace {

using State = MainWindow::State;

// Text selection is off but in fields; the page's own rules come later and still win.
constexpr const wchar_t* kSelectionStyle =
    LR"(document.addEventListener('DOMContentLoaded', () => {
  const style = document.createElement('style');
  style.textContent = '* { user-select: none; } input, textarea, [contenteditable] { user-select: text; }';
  document.head.prepend(style);
});)";

// A text the web view hands out, freed here.
std::string take_text(LPWSTR text) {
  if (text == nullptr) return {};
  std::string utf8 = to_utf8(text);
  CoTaskMemFree(text);
  return utf8;
}

// The script's result is ignored. Callers make sure the view exists: page_ready is set only after
// a load, and the view is dropped only with closed set.
void run_in_page(State& state, const std::wstring& script) {
  auto done = make_handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
      IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; });
  state.view->ExecuteScript(script.c_str(), done.get());
}

void destroy_window(State& state) {
  // DestroyWindow works only on the thread that created the window. It runs the destroyed event
  // before it returns, which sets closed and clears frame, so a second call does nothing.
  if (!state.closed && state.frame != nullptr) DestroyWindow(state.frame);
}

void stop_jobs_and_close(const std::shared_ptr<State>& state) {
  if (state->stopping || state->closed) return;
  // Set before the thread starts: a second click on the close button, or a second stop_and_close,
  // then finds the stop under way and starts no other.
  state->stopping = true;
  try {
    // stop_all_jobs may wait, so it runs off the UI thread and the window keeps handling messages
    // meanwhile; the destruction goes back through dispatch because it belongs to the UI thread.
    std::thread([state] {
      if (state->jobs) state->jobs->stop_all_jobs();
      dispatch([state] { destroy_window(*state); });
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread to wait on, the jobs' children end with the program (their job objects).
    destroy_window(*state);
  }
}

// The window stays: the page asks first while jobs run; otherwise it is closed once the jobs are done.
void on_close_asked(const std::shared_ptr<State>& state) {
  if (state->stopping || state->closed) return;
  const std::size_t running = state->jobs ? state->jobs->running_jobs() : 0;
  // The question needs a loaded page to show it, and with no job running there is nothing to ask,
  // so each of these cases goes straight to stopping and closing.
  if (running == 0 || !state->view || !state->page_ready) {
    stop_jobs_and_close(state);
    return;
  }
  auto asked = make_handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
      IID_ICoreWebView2ExecuteScriptCompletedHandler, [state](HRESULT result, LPCWSTR answer) {
        // ExecuteScript gives its result as JSON text, so a script value of true arrives as the
        // four letters true, while a string would carry quotes. Only that answer leaves the window
        // open; a failed script, null or false leads to closing, so a broken page cannot hold the
        // window.
        if (FAILED(result) || answer == nullptr || std::wstring_view(answer) != L"true") stop_jobs_and_close(state);
        return S_OK;
      });
  state->view->ExecuteScript(to_wide(close_question(running)).c_str(), asked.get());
}

void answer_call(State& state, std::int64_t id, const BridgeAnswer& answer) {
  if (state.closed || !state.view) return;
  state.view->PostWebMessageAsJson(to_wide(posted_answer(id, answer)).c_str());
}

// A bridge call is served on a thread of its own (an operation may block, as the folder dialog does).
void serve_call(const std::shared_ptr<State>& state, std::int64_t id, std::string message) {
  try {
    // The lambda owns the message and a share of the state, as this function returns before the
    // work is done. serve_bridge_message runs here on the worker; only the posting of its answer
    // goes back to the UI thread.
    std::thread([state, id, message = std::move(message)] {
      BridgeAnswer answer = serve_bridge_message(state->api, message);
      dispatch([state, id, answer = std::move(answer)] { answer_call(*state, id, answer); });
    }).detach();
  } catch (const std::system_error&) {
    answer_call(*state, id, BridgeAnswer{false, "系统无法启动处理调用的线程"});
  }
}

HRESULT on_web_message(const std::shared_ptr<State>& state, ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR raw_source = nullptr;
  LPWSTR raw_message = nullptr;
  args->get_Source(&raw_source);
  const std::string source = take_text(raw_source);
  if (FAILED(args->get_WebMessageAsJson(&raw_message))) return S_OK;
  std::string message = take_text(raw_message);
  const bool own_page = is_own_page(source, state->page.uri);
  // The id pairs an answer with its call. A message without one cannot be answered and is ignored,
  // whichever page sent it.
  const std::optional<std::int64_t> id = posted_call_id(message);
  if (!id) return S_OK;
  if (!own_page) {
    answer_call(*state, *id, BridgeAnswer{false, kNotOwnPage});
    return S_OK;
  }
  serve_call(state, *id, std::move(message));
  return S_OK;
}

// Runs after each successful navigation, but the queue and the callback have content only the
// first time: once page_ready is set, run_script no longer queues.
void on_page_loaded(State& state) {
  state.page_ready = true;
  while (!state.waiting_scripts.empty() && !state.closed) {
    run_in_page(state, state.waiting_scripts.front());
    state.waiting_scripts.pop_front();
  }
  if (!state.page_loaded) return;
  // Moved out and cleared before the call, so that a callback which leads to another load cannot
  // run twice; a moved-from std::function is not sure to be empty.
  auto page_loaded = std::move(state.page_loaded);
  state.page_loaded = nullptr;
  page_loaded();
}

// Keeps the view on the page: no other address, no new windows, no downloads.
// Cut, copy, paste and select-all in editable fields; no menu anywhere else.
void keep_edit_entries_only(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComRef<ICoreWebView2ContextMenuTarget> target;
  BOOL editable = FALSE;
  if (SUCCEEDED(args->get_ContextMenuTarget(target.put())) && target) target->get_IsEditable(&editable);
  ComRef<ICoreWebView2ContextMenuItemCollection> items;
  // editable stays FALSE when the target cannot be read, so a failure means no menu. Setting
  // Handled tells WebView2 to show none.
  if (editable == FALSE || FAILED(args->get_MenuItems(items.put())) || !items) {
    args->put_Handled(TRUE);
    return;
  }
  UINT32 count = 0;
  items->get_Count(&count);
  // Walks backwards because a removal shifts the later entries down: of five entries, removing
  // index 3 leaves 0 to 2 in place for the steps still to come. Testing before the decrement ends
  // the unsigned loop after index 0.
  for (UINT32 index = count; index-- > 0;) {
    ComRef<ICoreWebView2ContextMenuItem> item;
    LPWSTR name = nullptr;
    const bool named = SUCCEEDED(items->GetValueAtIndex(index, item.put())) && item && SUCCEEDED(item->get_Name(&name));
    const bool kept = named && name != nullptr && webview2::kept_in_edit_menu(name);
    if (name != nullptr) CoTaskMemFree(name);
    if (!kept) items->RemoveValueAtIndex(index);
  }
  items->get_Count(&count);
  if (count == 0) args->put_Handled(TRUE);
}

// Called before the first navigation so that no load goes by unguarded. The view keeps its own
// reference to each handler after the local one is dropped, and token can be reused because no
// handler is removed again.
void guard_page(const std::shared_ptr<State>& state) {
  EventRegistrationToken token;
  auto navigation = make_handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                 ICoreWebView2NavigationStartingEventArgs*>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [state](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        // This also sees the program's own Navigate calls, so page.uri must already hold the
        // target address when navigate_to_page starts one.
        if (!is_own_page(take_text(uri), state->page.uri)) args->put_Cancel(TRUE);
        return S_OK;
      });
  state->view->add_NavigationStarting(navigation.get(), &token);
  auto new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                 ICoreWebView2NewWindowRequestedEventArgs*>(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        args->put_Handled(TRUE);
        return S_OK;
      });
  state->view->add_NewWindowRequested(new_window.get(), &token);
  if (auto view4 = state->view.query<ICoreWebView2_4>(IID_ICoreWebView2_4)) {
    auto download = make_handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                                 ICoreWebView2DownloadStartingEventArgs*>(
        IID_ICoreWebView2DownloadStartingEventHandler,
        [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
          args->put_Cancel(TRUE);
          args->put_Handled(TRUE);
          return S_OK;
        });
    view4->add_DownloadStarting(download.get(), &token);
  }
  // A runtime that lets the menu be filtered keeps it for editing; an older one shows none.
  bool menu_filtered = false;
  if (auto view11 = state->view.query<ICoreWebView2_11>(IID_ICoreWebView2_11)) {
    auto menu = make_handler<ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2*,
                             ICoreWebView2ContextMenuRequestedEventArgs*>(
        IID_ICoreWebView2ContextMenuRequestedEventHandler,
        [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
          keep_edit_entries_only(args);
          return S_OK;
        });
    // Stays false when the interface is missing or the registration fails; the setting below then
    // turns the default menus off, since an unfiltered one would offer more than editing.
    menu_filtered = SUCCEEDED(view11->add_ContextMenuRequested(menu.get(), &token));
  }
  ComRef<ICoreWebView2Settings> settings;
  if (SUCCEEDED(state->view->get_Settings(settings.put())) && settings) {
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreDefaultContextMenusEnabled(menu_filtered ? TRUE : FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
  }
}

void install_bridge(const std::shared_ptr<State>& state) {
  EventRegistrationToken token;
  auto received = make_handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                               ICoreWebView2WebMessageReceivedEventArgs*>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [state](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return on_web_message(state, args); });
  state->view->add_WebMessageReceived(received.get(), &token);
  const std::wstring bridge = to_wide(webview2_bridge_script(api_method_names()));
  for (const std::wstring& script : {bridge, std::wstring(kSelectionStyle)}) {
    // Such scripts run in documents created after this, ahead of the document's own scripts, so
    // they are registered before the page is opened.
    state->view->AddScriptToExecuteOnDocumentCreated(script.c_str(), nullptr);
  }
  auto completed = make_handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                ICoreWebView2NavigationCompletedEventArgs*>(
      IID_ICoreWebView2NavigationCompletedEventHandler,
      [state](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        BOOL success = FALSE;
        args->get_IsSuccess(&success);
        if (success != FALSE && !state->closed) on_page_loaded(*state);
        return S_OK;
      });
  state->view->add_NavigationCompleted(completed.get(), &token);
}

// Shown through a virtual host mapped onto the page's folder where the runtime has
// it; an older runtime shows the file itself.
void navigate_to_page(State& state) {
  if (auto view3 = state.view.query<ICoreWebView2_3>(IID_ICoreWebView2_3)) {
    const std::wstring host = to_wide(webview2::kPageHost);
    if (SUCCEEDED(view3->SetVirtualHostNameToFolderMapping(host.c_str(), to_wide(state.page.folder).c_str(),
                                                           COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS))) {
      state.view->Navigate(to_wide(state.page.uri).c_str());
      return;
    }
  }
  // Must precede Navigate: the guard and the bridge compare addresses with page.uri, and the https
  // address would make them refuse the file.
  state.page.uri = state.page.file_uri;
  state.view->Navigate(to_wide(state.page.uri).c_str());
}

HRESULT on_view_created(const std::shared_ptr<State>& state, HRESULT result, ICoreWebView2Controller* controller) {
  // The window may have been closed while the view was being made; its frame is gone, so the new
  // controller is not kept.
  if (state->closed) return S_OK;
  if (FAILED(result) || controller == nullptr) {
    webview2::end_with_startup_failure(StartupFailure::view_failed, FAILED(result) ? result : E_FAIL);
  }
  // The argument is borrowed for the length of the callback, while ComRef takes over a reference
  // and releases it later; the added one balances that.
  controller->AddRef();
  state->controller = ComRef<ICoreWebView2Controller>(controller);
  if (FAILED(controller->get_CoreWebView2(state->view.put())) || !state->view) {
    webview2::end_with_startup_failure(StartupFailure::view_failed, E_FAIL);
  }
  if (auto controller2 = state->controller.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
    controller2->put_DefaultBackgroundColor(
        {255, webview2::kBackgroundRed, webview2::kBackgroundGreen, webview2::kBackgroundBlue});
  }
  RECT client;
  GetClientRect(state->frame, &client);
  // Earlier WM_SIZE messages found no controller, so the view gets its first area here.
  controller->put_Bounds(client);
  guard_page(state);
  install_bridge(state);
  navigate_to_page(*state);
  controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  return S_OK;
}

// Once both the environment and the frame exist.
void create_view(const std::shared_ptr<State>& state) {
  // Called from two places, when the environment arrives and when the frame exists; whichever
  // comes second finds both and goes on. view_requested keeps a later call from asking for a
  // second controller.
  if (!state->environment || state->frame == nullptr || state->view_requested) return;
  state->view_requested = true;
  auto created =
      make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
          IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
          [state](HRESULT view_result, ICoreWebView2Controller* controller) {
            return on_view_created(state, view_result, controller);
          });
  const HRESULT asked = state->environment->CreateCoreWebView2Controller(state->frame, created.get());
  if (FAILED(asked)) webview2::end_with_startup_failure(StartupFailure::view_failed, asked);
}

HRESULT on_environment_created(const std::shared_ptr<State>& state, HRESULT result,
                               ICoreWebView2Environment* environment) {
  if (state->closed) return S_OK;
  if (FAILED(result) || environment == nullptr) {
    webview2::end_with_startup_failure(StartupFailure::environment_failed, FAILED(result) ? result : E_FAIL);
  }
  environment->AddRef();
  state->environment = ComRef<ICoreWebView2Environment>(environment);
  create_view(state);
  return S_OK;
}

using EnvironmentFactory = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

void start_web_view(const std::shared_ptr<State>& state) {
  const FARPROC factory = webview2::environment_factory();
  if (factory == nullptr) webview2::end_with_startup_failure(StartupFailure::loader_missing, 0);
  const std::optional<std::wstring> data_folder = webview2::user_data_folder();
  auto created =
      make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [state](HRESULT result, ICoreWebView2Environment* environment) {
            return on_environment_created(state, result, environment);
          });
  // Asynchronous: the environment comes through the handler, while the return value tells only
  // whether the request was accepted. A null folder leaves WebView2 its default.
  const HRESULT asked = reinterpret_cast<EnvironmentFactory>(reinterpret_cast<void*>(factory))(
      nullptr, data_folder ? data_folder->c_str() : nullptr, nullptr, created.get());
  if (FAILED(asked)) webview2::end_with_startup_failure(StartupFailure::environment_failed, asked);
}

// The callbacks hold the state until the frame deletes them at WM_NCDESTROY. resized and focused
// can come before there is a controller and then do nothing; on_view_created sets the bounds and
// the focus itself.
webview2::FrameEvents frame_events(const std::shared_ptr<State>& state) {
  webview2::FrameEvents events;
  events.resized = [state](const RECT& client) {
    if (state->controller) state->controller->put_Bounds(client);
  };
  events.close_asked = [state] { on_close_asked(state); };
  events.focused = [state] {
    if (state->controller) state->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  };
  events.destroyed = [state] {
    // closed comes first, so that anything running during Close sees it; it also ends
    // run_until_closed. Close shuts the view down while the controller is still held; emptying the
    // references then breaks the cycles with the handlers.
    state->closed = true;
    state->frame = nullptr;
    state->waiting_scripts.clear();
    if (state->controller) state->controller->Close();
    state->view = {};
    state->controller = {};
    state->environment = {};
  };
  return events;
}

}  // namespace

MainWindow::MainWindow(Api& api, const WindowSpec& options) {
  state_ = std::make_shared<State>(api, webview2::page_location(normal_page_path(options.page_file)));
  state_->jobs = options.jobs;
  state_->page_loaded = options.page_loaded;
  // The web view first: without its loader and runtime the program has no window to show.
  start_web_view(state_);
  state_->frame = webview2::create_frame(frame_events(state_));
  if (state_->frame == nullptr) {
    webview2::end_with_startup_failure(StartupFailure::window_failed, HRESULT_FROM_WIN32(GetLastError()));
  }
  create_view(state_);
}

MainWindow::~MainWindow() = default;

void MainWindow::run_script(std::string script) {
  try {
    // Whether the page is ready is judged on the UI thread when the call runs, not here, so a
    // caller on another thread does not race on page_ready.
    dispatch([state = state_, script = std::move(script)] {
      if (state->closed) return;
      std::wstring wide = to_wide(script);
      if (state->page_ready) {
        run_in_page(*state, wide);
      } else {
        state->waiting_scripts.push_back(std::move(wide));
      }
    });
  } catch (...) {
    // Only an allocation can fail here; the script is dropped, as for a closed window.
  }
}

void MainWindow::set_icon(const std::string& file) {
  if (state_->closed) return;
  const std::wstring path = platform::path_from_utf8(file).wstring();
  for (const auto& [which, metric] : {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
    const int side = GetSystemMetricsForDpi(metric, GetDpiForWindow(state_->frame));
    // Each size is loaded on its own so that the file's best match is used: at 144 DPI the large
    // icon is normally 48 pixels wide and the small one 24. A file that cannot be loaded leaves
    // the icon as it was.
    auto* icon = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, side, side, LR_LOADFROMFILE));
    if (icon != nullptr) SendMessageW(state_->frame, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
  }
}

void MainWindow::close() { destroy_window(*state_); }

void MainWindow::stop_and_close() { stop_jobs_and_close(state_); }

void MainWindow::present() {
  if (state_->closed) return;
  // Restoring only a minimized window keeps a maximized one at its size.
  if (IsIconic(state_->frame)) ShowWindow(state_->frame, SW_RESTORE);
  SetForegroundWindow(state_->frame);
}

void MainWindow::run_until_closed() {
  MSG message;
  // closed is tested before each wait because destroying the window posts no quit message, and
  // GetMessageW could then block. Its 0 (WM_QUIT) and -1 (error) also end the loop.
  while (!state_->closed && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace velmo::ui
