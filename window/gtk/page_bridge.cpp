/*
 * Carries a script message from the page to serve_bridge_message and brings the answer back to its
 * Promise. on_bridge_message checks the view's address, turns the message into JSON text and gives
 * it to a detached thread, which queues the answer through ui::dispatch for PendingReply::settle.
 * Handler and thread share the reply; the thread moves its share into the queued task, so the last
 * release falls on the UI thread.
 */
#include "window/gtk/page_bridge.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "shell/bridge.hpp"
#include "window/bridge_script.hpp"
#include "window/dispatch.hpp"
#include "window/gtk/glib_holders.hpp"
#include "window/gtk/page_guard.hpp"
#include "window/page_address.hpp"

namespace velmo::gtk {
namespace {

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

// One Promise of the page waiting for its answer. Created, settled and destroyed on
// the UI thread (the reply must not be released elsewhere); the call's worker thread
// only carries it.
class PendingReply {
 public:
  // Takes its own references, because the handler may return long before the answer arrives.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

  // Call once per reply, since each path sends an answer. A good answer whose text yields no value
  // falls through to the fixed error, so the Promise is rejected and not left open.
  void settle(const ui::BridgeAnswer& answer) {
    if (answer.ok) {
      GObjectHolder<JSCValue> value(jsc_value_new_from_json(context_.get(), answer.text.c_str()));
      if (value) {
        webkit_script_message_reply_return_value(reply_.get(), value.get());
        return;
      }
    }
    webkit_script_message_reply_return_error_message(reply_.get(),
                                                     answer.ok ? "结果无法传给页面" : answer.text.c_str());
  }

 private:
  std::unique_ptr<WebKitScriptMessageReply, ReplyUnref> reply_;
  GObjectHolder<JSCContext> context_;
};

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  WindowState& state = state_of(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  // Only the program's own page, in the view's main frame, may reach Api.
  const char* shown = state.closed ? nullptr : webkit_web_view_get_uri(state.view);
  // closed is tested before the view is asked, as on_destroy sets the view to null. A null address
  // must stop here because is_own_page takes a string_view.
  if (shown == nullptr || !ui::is_own_page(shown, state.page_uri)) {
    pending->settle({false, ui::kNotOwnPage});
    return TRUE;
  }
  GCharHolder json(jsc_value_to_json(message, 0));
  std::string request = json ? json.get() : "";
  Api* api = &state.api;
  try {
    std::thread([api, request = std::move(request), pending]() mutable {
      ui::BridgeAnswer answer = ui::serve_bridge_message(*api, request);
      ui::dispatch([pending = std::move(pending), answer = std::move(answer)] { pending->settle(answer); });
    }).detach();
  } catch (const std::system_error& error) {
    // The lambda took a copy of pending, so this one can still answer when no thread starts;
    // request has been moved from by then.
    pending->settle({false, error.what()});
  }
  return TRUE;
}

}  // namespace

void install_page_bridge(WebKitUserContentManager* manager, const std::shared_ptr<WindowState>& state) {
  const std::string script = ui::webkit_bridge_script(api_method_names());
  const char* const only_the_page[] = {state->page_uri.c_str(), nullptr};
  std::unique_ptr<WebKitUserScript, UserScriptUnref> user_script(
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, only_the_page, nullptr));
  webkit_user_content_manager_add_script(manager, user_script.get());

  const std::string signal = std::string("script-message-with-reply-received::") + ui::kBridgeHandlerName;
  // Connected before the name is registered, so that no message arrives without a listener. The
  // signal's detail and the registered name must match.
  connect_with_state(manager, signal.c_str(), on_bridge_message, state);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, ui::kBridgeHandlerName, nullptr);
}

}  // namespace velmo::gtk
