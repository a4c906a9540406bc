// The page-to-host half of the window: every call of the page's script interface arrives here
// on the main thread and is answered exactly once, possibly later from another thread.
#include <memory>

#include "lib/dispatcher.hpp"
#include "shell/bridge_protocol.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/main_thread.hpp"
#include "shell/open_external.hpp"
#include "shell/web_window.hpp"

namespace launcher {
namespace {

// One pending page call. Created, answered and released on the main thread only.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

  // The page receives the reply as a string and parses it as JSON.
  void send(const std::string& reply_json) {
    if (sent_) return;
    sent_ = true;
    GObjectPtr<JSCValue> value(jsc_value_new_string(context_, reply_json.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool sent_ = false;
};

// A handle on the pending call that may be copied to, used on and dropped on any thread.
using SharedReply = std::shared_ptr<PendingReply>;

SharedReply share(WebKitScriptMessageReply* reply, JSCContext* context) {
  return SharedReply(new PendingReply(reply, context), [](PendingReply* pending) {
    run_on_main_thread([pending] { delete pending; });
  });
}

// Events queued before the answer go to the page first, busy page or not, so that a flow's
// final state is never overwritten by its own older progress.
std::function<void(CommandAnswer)> responder(WebWindow* window, SharedReply pending) {
  return [window, pending = std::move(pending)](CommandAnswer answer) {
    run_on_main_thread([window, pending, reply = bridge_reply(answer)] {
      window->send_queued_events();
      pending->send(reply);
    });
  };
}

}  // namespace

gboolean WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<WebWindow*>(self)->handle_message(message, reply);
  return TRUE;
}

void WebWindow::handle_message(JSCValue* message, WebKitScriptMessageReply* reply) {
  auto respond = responder(this, share(reply, jsc_value_get_context(message)));
  // The launcher's page sends text; anything else comes from another sender and is refused
  // without being read.
  if (!jsc_value_is_string(message)) return respond(fail(std::string(kForeignCallerText)));
  GBytesPtr message_text(jsc_value_to_string_as_bytes(message));
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(message_text.get(), &size));
  // Only the launcher's page holds the key; the page check also covers a window that somehow
  // shows another document.
  auto request =
      parse_bridge_request(std::string_view(bytes != nullptr ? bytes : "", size), bridge_key_);
  if (request && !shows_page()) request = fail(std::string(kForeignCallerText));
  if (!request) return respond(std::move(request).take_error());

  if (auto* invoke = std::get_if<InvokeRequest>(&*request)) {
    const std::string command = invoke->command;
    Invocation invocation{std::move(invoke->command), std::move(invoke->arguments), this, respond};
    if (!hooks_.handle_command || !hooks_.handle_command(std::move(invocation))) {
      respond(fail(command_not_found_text(command)));
    }
  } else if (auto* subscription = std::get_if<SubscriptionRequest>(&*request)) {
    if (!subscription->subscribe) {
      subscriptions_.remove(subscription->event);
    } else if (auto added = subscriptions_.add(subscription->event); !added) {
      return respond(std::move(added).take_error());
    }
    respond(nlohmann::ordered_json(nullptr));
  } else {
    const auto opened = open_external_url(std::get<OpenUrlRequest>(*request).url);
    respond(opened ? CommandAnswer(nullptr) : fail(opened.error()));
  }
}

}  // namespace launcher
