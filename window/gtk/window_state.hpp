#pragma once
// The GTK/WebKitGTK side of MainWindow: the state its signal handlers share, and
// the pieces that window.cpp puts together (page_bridge.cpp, page_guard.cpp).
//
// Threads: a State is created and used on the UI thread; only the shared_ptr that
// holds it may be copied or dropped on other threads.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "window/window.hpp"

namespace velmo::ui {

struct MainWindow::State {
  State(Api& bridge_api, std::string file, std::string uri)
      : api(bridge_api), page_file(std::move(file)), page_uri(std::move(uri)) {}

  Api& api;
  const std::string page_file;    // the page's absolute path, without "." or ".." parts
  const std::string page_uri;     // its file:// URI
  GtkWidget* window = nullptr;    // owned by GTK; null once the window is destroyed
  WebKitWebView* view = nullptr;  // inside `window`; null once the window is destroyed
  bool closed = false;
  bool stopping = false;  // stop_and_close has begun
  std::shared_ptr<ui::JobControl> jobs;
  std::function<void()> page_loaded;  // called, then dropped, at the first finished load
};

}  // namespace velmo::ui

namespace velmo::gtk {

using WindowState = ui::MainWindow::State;

// Connects `handler` to `signal` of `instance`; the handler's user data is a
// std::shared_ptr<WindowState>* that lives as long as the connection does.
template <class Handler>
void connect_with_state(gpointer instance, const char* signal, Handler handler,
                        const std::shared_ptr<WindowState>& state) {
  g_signal_connect_data(
      instance, signal, G_CALLBACK(handler), new std::shared_ptr<WindowState>(state),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<WindowState>*>(data); }, GConnectFlags{});
}

inline const std::shared_ptr<WindowState>& shared_state_of(gpointer data) {
  return *static_cast<std::shared_ptr<WindowState>*>(data);
}
inline WindowState& state_of(gpointer data) { return *shared_state_of(data); }

}  // namespace velmo::gtk
