#include <gio/gio.h>
#include <gtk/gtk.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "window/desktop_services.hpp"
#include "window/dispatch.hpp"
#include "window/gtk/glib_holders.hpp"

namespace velmo {
namespace {

// GTK keeps every top-level window alive until it is destroyed; destroying is releasing.
struct TopLevelDestroyer {
  void operator()(GtkWidget* window) const { gtk_widget_destroy(window); }
};

using TopLevelPtr = std::unique_ptr<GtkWidget, TopLevelDestroyer>;
using FolderAnswer = std::shared_ptr<std::promise<std::string>>;

// One open folder chooser, on the UI thread. The dialog's "destroy" handler owns it,
// so it lives exactly as long as the dialog; the invisible anchor window goes with it.
// The caller's answer is given once: the chosen folder, or empty text for any other end.
class ChooserSession {
 public:
  ChooserSession(FolderAnswer answer, TopLevelPtr anchor) : answer_(std::move(answer)), anchor_(std::move(anchor)) {}

  void give_answer(std::string folder) {
    if (answered_) return;
    answered_ = true;
    answer_->set_value(std::move(folder));
  }

 private:
  FolderAnswer answer_;
  bool answered_ = false;
  TopLevelPtr anchor_;
};

void on_chooser_response(GtkDialog* dialog, gint response, gpointer session) {
  std::string folder;
  if (response == GTK_RESPONSE_ACCEPT) {
    gtk::GCharHolder chosen(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (chosen) folder = chosen.get();
  }
  static_cast<ChooserSession*>(session)->give_answer(std::move(folder));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_chooser_destroy(GtkWidget*, gpointer session) { static_cast<ChooserSession*>(session)->give_answer(""); }

void end_chooser_session(gpointer session, GClosure*) { delete static_cast<ChooserSession*>(session); }

// What a chooser picks: its title, its action and the text when it cannot be shown.
struct ChooserKind {
  const char* noun;
  const char* title;
  GtkFileChooserAction action;
  const char* no_display;
};

const ChooserKind kFolderChooser{"folder", "选择文件夹", GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                 "无法显示文件夹选择窗口：没有可用的图形显示"};
const ChooserKind kFileChooser{"file", "选择 cookies.txt 文件", GTK_FILE_CHOOSER_ACTION_OPEN,
                               "无法显示文件选择窗口：没有可用的图形显示"};

// UI thread. Shows the dialog and returns at once; the answer is given when it closes.
void show_chooser(const ChooserKind& kind, const std::string& start_folder, FolderAnswer answer) {
  if (gdk_display_get_default() == nullptr) {
    answer->set_exception(std::make_exception_ptr(std::runtime_error(kind.no_display)));
    return;
  }
  // Stands in for an owner window, so the dialog belongs to no window of the program.
  TopLevelPtr anchor(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_keep_above(GTK_WINDOW(anchor.get()), TRUE);

  TopLevelPtr dialog(gtk_file_chooser_dialog_new(kind.title, GTK_WINDOW(anchor.get()), kind.action, "取消",
                                                 GTK_RESPONSE_CANCEL, "选择", GTK_RESPONSE_ACCEPT, nullptr));
  gtk_window_set_modal(GTK_WINDOW(dialog.get()), TRUE);
  gtk_window_set_keep_above(GTK_WINDOW(dialog.get()), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog.get()), GTK_WIN_POS_CENTER);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_ACCEPT);
  // A missing start folder is not created; the toolkit then picks where to start.
  if (g_file_test(start_folder.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog.get()), start_folder.c_str());
  }

  auto session = std::make_unique<ChooserSession>(std::move(answer), std::move(anchor));
  g_signal_connect(dialog.get(), "response", G_CALLBACK(on_chooser_response), session.get());
  g_signal_connect_data(dialog.get(), "destroy", G_CALLBACK(on_chooser_destroy), session.release(), end_chooser_session,
                        GConnectFlags{});
  // From here on the dialog's destruction ends the session.
  gtk_window_present(GTK_WINDOW(dialog.release()));
}

class GtkDesktop final : public Desktop {
 public:
  std::string choose_folder(const std::string& start_folder) override { return choose(kFolderChooser, start_folder); }

  std::string choose_file(const std::string& start_folder) override { return choose(kFileChooser, start_folder); }

  void open_path(const std::string& path) override {
    // GIO would see only the part before a NUL and open something else.
    if (path.find('\0') != std::string::npos) throw std::runtime_error("路径中含有空字符，无法打开");
    gtk::GObjectHolder<GFile> file(g_file_new_for_path(path.c_str()));
    gtk::GCharHolder uri(g_file_get_uri(file.get()));
    GError* raw_error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &raw_error)) {
      gtk::GErrorHolder error(raw_error);
      throw std::runtime_error(error->message);
    }
  }

 private:
  static std::string choose(const ChooserKind& kind, const std::string& start_folder) {
    // The dialog needs the UI loop that this thread would be blocking.
    if (g_main_context_is_owner(g_main_context_default())) {
      throw std::runtime_error(std::string("the ") + kind.noun + " chooser cannot be waited for on the UI thread");
    }
    auto answer = std::make_shared<std::promise<std::string>>();
    std::future<std::string> chosen = answer->get_future();
    ui::dispatch([&kind, start_folder, answer] { show_chooser(kind, start_folder, answer); });
    return chosen.get();
  }
};

}  // namespace

std::shared_ptr<Desktop> make_desktop() { return std::make_shared<GtkDesktop>(); }

}  // namespace velmo
