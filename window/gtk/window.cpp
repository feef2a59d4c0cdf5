/*
 * Shows the page in a WebKit view inside one GTK window and carries a close request through to the
 * end of the loop. The constructor builds a state that the signal handlers, queued tasks and the
 * stopping thread share by shared_ptr, so it outlives whichever of them ends first. A close by the
 * user goes from the delete event, through a question to the page if jobs run, to a thread that
 * stops the jobs, and back to the UI thread to destroy the window. The destroy handler then sets
 * `closed`, which ends run_until_closed. start_window_system has to run before a MainWindow is
 * built.
 */
#include "window/gtk/window_state.hpp"

#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/application_id.hpp"
#include "window/close_question.hpp"
#include "window/dispatch.hpp"
#include "window/gtk/glib_holders.hpp"
#include "window/gtk/page_bridge.hpp"
#include "window/gtk/page_guard.hpp"
#include "window/page_address.hpp"

namespace velmo::ui {
namespace {

using gtk::GCharHolder;
using gtk::GErrorHolder;
using gtk::GObjectHolder;
using gtk::shared_state_of;
using gtk::state_of;

constexpr const char* kTitle = "Velmo视频下载器";
constexpr int kWidth = 820;
constexpr int kHeight = 680;
constexpr int kMinWidth = 700;
constexpr int kMinHeight = 560;
// Used for both the GTK window and the web view, so the same colour shows before the page has
// painted.
constexpr const char* kBackground = "#F0F2F8";
// Text selection is off by default; the page's own rules (author level) still win,
// so fields and texts that the page marks selectable stay selectable.
constexpr const char* kSelectionStyle =
    "* { -webkit-user-select: none; user-select: none; }\n"
    "input, textarea, [contenteditable] { -webkit-user-select: text; user-select: text; }\n";

struct StyleSheetUnref {
  void operator()(WebKitUserStyleSheet* sheet) const { webkit_user_style_sheet_unref(sheet); }
};

// The manager takes its own reference to the sheet, so the holder can drop this one on return.
void turn_off_text_selection(WebKitUserContentManager* manager) {
  std::unique_ptr<WebKitUserStyleSheet, StyleSheetUnref> sheet(webkit_user_style_sheet_new(
      kSelectionStyle, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr));
  webkit_user_content_manager_add_style_sheet(manager, sheet.get());
}

void paint_window_background(GtkWidget* window) {
  GObjectHolder<GtkCssProvider> provider(gtk_css_provider_new());
  const std::string css = std::string("window { background-color: ") + kBackground + "; }";
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Runs the page_loaded callback once. It is moved out and cleared before the call, so a later
// reload finds it empty and returns early. WebKit also reports FINISHED after a failed load, so
// the callback does not prove that the page is there.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  MainWindow::State& state = state_of(data);
  if (event != WEBKIT_LOAD_FINISHED || !state.page_loaded) return;
  auto page_loaded = std::move(state.page_loaded);
  state.page_loaded = nullptr;
  page_loaded();
}

// The window and view pointers are borrowed from GTK and dangle after this signal. Clearing them
// along with setting `closed` is why the other functions test `closed` before they touch either.
void on_destroy(GtkWidget*, gpointer data) {
  MainWindow::State& state = state_of(data);
  state.closed = true;
  state.window = nullptr;
  state.view = nullptr;
}

// Holds one reference of the window state for a callback that runs once.
gpointer hold_state(const std::shared_ptr<MainWindow::State>& state) {
  return new std::shared_ptr<MainWindow::State>(state);
}
void drop_state(gpointer data) { delete static_cast<std::shared_ptr<MainWindow::State>*>(data); }

// The check matters because this may run from a queued task, and the window can have been
// destroyed by another path in the meantime; `window` is null by then.
void destroy_window(MainWindow::State& state) {
  if (!state.closed) gtk_widget_destroy(state.window);
}

// Setting `stopping` first makes a second request, such as a signal during a quit, do nothing.
// stop_all_jobs runs on its own thread so that the UI loop keeps turning while it waits; only the
// destruction is dispatched back, since GTK calls belong on the UI thread. The captured shared_ptr
// keeps the state alive for the detached thread.
void stop_jobs_and_close(const std::shared_ptr<MainWindow::State>& state) {
  if (state->stopping || state->closed) return;
  state->stopping = true;
  try {
    std::thread([state] {
      if (state->jobs) state->jobs->stop_all_jobs();
      dispatch([state] { destroy_window(*state); });
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread to wait on, the jobs' children end with the program (their parent-death signal).
    destroy_window(*state);
  }
}

// A script that fails gives no value and counts as consent to close, so a broken page cannot hold
// the window open. A true answer leaves the window as it is. The held state is dropped last
// because the call before it still reads it through `data`.
void on_close_asked(GObject* view, GAsyncResult* result, gpointer data) {
  GError* raw_error = nullptr;
  GObjectHolder<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
  GErrorHolder failed(raw_error);
  if (!value || !jsc_value_to_boolean(value.get())) stop_jobs_and_close(shared_state_of(data));
  drop_state(data);
}

// The window stays: the page asks first while jobs run; otherwise it is closed once the jobs are done.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  const std::shared_ptr<MainWindow::State>& state = shared_state_of(data);
  // TRUE tells GTK the event is handled; with FALSE its default handler would destroy the window
  // at once, with jobs still running.
  if (state->stopping || state->closed) return TRUE;
  const std::size_t running = state->jobs ? state->jobs->running_jobs() : 0;
  if (running == 0) {
    stop_jobs_and_close(state);
    return TRUE;
  }
  // WebKit runs this text as the body of an async function, hence the `return`; a Promise returned
  // by it is awaited before on_close_asked is called.
  const std::string script = "return " + close_question(running) + ";";
  webkit_web_view_call_async_javascript_function(state->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_close_asked, hold_state(state));
  return TRUE;
}

// A WebDriver session drives the one view the program has; it never gets another.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) { return state_of(data).view; }

struct ApplicationInfoUnref {
  void operator()(WebKitApplicationInfo* info) const { webkit_application_info_unref(info); }
};

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  std::unique_ptr<WebKitApplicationInfo, ApplicationInfoUnref> info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), "velmo");
  webkit_automation_session_set_application_info(session, info.get());
  gtk::connect_with_state(session, "create-web-view", on_automation_create_web_view, gtk::shared_state_of(data));
}

}  // namespace

void start_window_system(int& argc, char**& argv) {
  // Both parts of the window's class are the application id, which the desktop
  // entry's StartupWMClass names. gtk_init derives the class from the program name
  // (capitalised), so the class is set after it.
  g_set_prgname(kApplicationId);
  // Removes the options GTK recognises from argc and argv, and ends the program if no display can
  // be opened.
  gtk_init(&argc, &argv);
  gdk_set_program_class(kApplicationId);
}

// Only the exact word counts, so "--automation=1" does not; the search starts at 1 to skip the
// program name.
bool automation_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") return true;
  }
  return false;
}

MainWindow::MainWindow(Api& api, const WindowSpec& options) {
  std::string file = normal_page_path(options.page_file);
  // The conversion gives null for a path that is not absolute, and page_uri is then empty.
  GCharHolder uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
  state_ = std::make_shared<State>(api, std::move(file), uri ? uri.get() : "");
  state_->jobs = options.jobs;
  state_->page_loaded = options.page_loaded;

  // Ephemeral: the page keeps nothing on disk (no caches, no local storage files).
  GObjectHolder<WebKitWebContext> context(webkit_web_context_new_ephemeral());
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (options.allow_automation) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    gtk::connect_with_state(context.get(), "automation-started", on_automation_started, state_);
  }

  GObjectHolder<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // The bridge and the style sheet go into the manager before the load starts, so the first
  // document already has them.
  gtk::install_page_bridge(content.get(), state_);
  turn_off_text_selection(content.get());
  GObjectHolder<WebKitSettings> settings = gtk::page_settings();

  // The context, content manager, automation flag and security policy can be set only at
  // construction, hence g_object_new with properties.
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                                               //
                                   "web-context", context.get(),                                       //
                                   "user-content-manager", content.get(),                              //
                                   "settings", settings.get(),                                         //
                                   "is-controlled-by-automation", gboolean(options.allow_automation),  //
                                   "default-content-security-policy", gtk::content_security_policy(), nullptr));
  GdkRGBA background;
  gdk_rgba_parse(&background, kBackground);
  webkit_web_view_set_background_color(view, &background);
  gtk::guard_page(view, state_);
  gtk::connect_with_state(view, "load-changed", on_load_changed, state_);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  paint_window_background(window);
  // The container takes over the view's floating reference, so destroying the window releases the
  // view too.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  state_->window = window;
  state_->view = view;
  gtk::connect_with_state(window, "destroy", on_destroy, state_);
  gtk::connect_with_state(window, "delete-event", on_delete_event, state_);

  // Loading comes after the guard and the handlers are connected, so they see the first navigation
  // as well.
  webkit_web_view_load_uri(view, state_->page_uri.c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

MainWindow::~MainWindow() = default;

// `closed` is tested inside the task, on the UI thread, because the window may go between queueing
// and running. The task captures the state rather than `this`, so it does not need the MainWindow
// to exist still.
void MainWindow::run_script(std::string script) {
  try {
    dispatch([state = state_, script = std::move(script)] {
      if (state->closed) return;
      webkit_web_view_evaluate_javascript(state->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    });
  } catch (...) {
    // Only an allocation can fail here; the script is dropped, as for a closed window.
  }
}

void MainWindow::set_icon(const std::string& file) {
  if (state_->closed) return;
  GError* raw_error = nullptr;
  gtk_window_set_icon_from_file(GTK_WINDOW(state_->window), file.c_str(), &raw_error);
  // Frees the error, if any; an icon file that cannot be read is otherwise ignored.
  GErrorHolder refused(raw_error);
}

// Destroys the window at once without stopping the jobs, unlike stop_and_close.
void MainWindow::close() {
  if (!state_->closed) gtk_widget_destroy(state_->window);
}

void MainWindow::stop_and_close() { stop_jobs_and_close(state_); }

void MainWindow::present() {
  if (!state_->closed) gtk_window_present(GTK_WINDOW(state_->window));
}

// Each iteration blocks until a source is ready, then `closed` is tested again; a window destroyed
// before the call makes it return immediately.
void MainWindow::run_until_closed() {
  while (!state_->closed) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace velmo::ui
