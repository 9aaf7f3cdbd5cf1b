#include "shell/command_bridge.h"

#include <nlohmann/json.hpp>

#include "config/app_origin.h"

namespace quillock {

namespace {

constexpr char kChannel[] = "quillock";

// Every answer is made in this context, made once and never let go of. The
// context a message arrives in is the web view's, which lets go of it once no
// message has come for a while: an answer made there later would leave the
// bridge with its last reference, and letting go of that tears the script
// engine down while the web view still holds what the answer was made of.
JSCContext* answer_context() {
  static JSCContext* const context = jsc_context_new();
  return context;
}

// Hands an answer to the page; runs on the main loop.
void deliver(WebKitScriptMessageReply* reply, const Answer& answer) {
  PageAnswer out = page_answer(answer);
  JSCValue* result = out.ok ? jsc_value_new_from_json(answer_context(), out.text.c_str()) : nullptr;
  if (result == nullptr) {
    webkit_script_message_reply_return_error_message(
        reply, out.ok ? "the answer could not be sent to the page" : out.text.c_str());
    return;
  }
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  const auto& bridge = *static_cast<const CommandBridge*>(data);
  // The reply is all that is kept until the answer: the message's value and
  // its context are the web view's, and may be gone by then.
  webkit_script_message_reply_ref(reply);
  Responder responder([reply](Answer answer) {
    deliver(reply, answer);
    webkit_script_message_reply_unref(reply);
  });

  char* json_text = jsc_value_to_json(value, 0);
  nlohmann::json message = nlohmann::json::parse(json_text ? json_text : "null", nullptr, false);
  g_free(json_text);
  auto parsed = parse_bridge_message(message, bridge.invoke_key);
  if (auto* refusal = std::get_if<std::string>(&parsed)) {
    responder.reject(*refusal);
    return TRUE;
  }
  Invocation invocation = std::get<Invocation>(std::move(parsed));
  invocation.window_label = bridge.window_label;
  invocation.webview_label = bridge.window_label;
  // Only the app's own page may command the host.
  route_command(bridge.routes, std::move(invocation), bridge.showing_app_page(), responder);
  return TRUE;
}

}  // namespace

PageAnswer page_answer(const Answer& answer) {
  if (answer.ok) {
    // A throw here would end the process from inside the main loop.
    try {
      return {true, answer.value.dump()};
    } catch (const std::exception& error) {
      return {false, std::string("the answer could not be sent to the page: ") + error.what()};
    }
  }
  gchar* text = g_utf8_make_valid(answer.error.c_str(), static_cast<gssize>(answer.error.size()));
  PageAnswer out{false, text};
  g_free(text);
  return out;
}

WebKitUserContentManager* make_bridge_content_manager(const CommandBridge& bridge,
                                                      const std::vector<std::string>& page_scripts) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  std::vector<std::string> scripts{bridge_script(bridge.invoke_key)};
  scripts.insert(scripts.end(), page_scripts.begin(), page_scripts.end());
  const gchar* allow[] = {kAppUrlPattern, nullptr};
  for (const auto& source : scripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  g_signal_connect(manager, "script-message-with-reply-received::quillock", G_CALLBACK(on_message),
                   const_cast<CommandBridge*>(&bridge));
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kChannel, nullptr);
  return manager;
}

std::string bridge_script(const std::string& invoke_key) {
  // Runs before any page script. Everything the key passes through is taken
  // now: the channel's own postMessage, bound, so that a page script that
  // replaces it later (on the handler or its prototype) never sees a
  // message; and every message is one object literal, so no setter the
  // page puts on Object.prototype runs with the message in hand.
  return "(() => {\n  const key = " + nlohmann::json(invoke_key).dump() + ";\n" + R"JS(
  const channel = window.webkit.messageHandlers.quillock;
  const post = channel.postMessage.bind(channel);
  const toBase64 = (bytes) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };
  const asBytes = (value) => {
    if (value instanceof Uint8Array) return value;
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    return null;
  };
  const headersOf = (options) => {
    if (!options || !options.headers) return undefined;
    const headers = Object.create(null);
    const source = options.headers instanceof Headers ? options.headers.entries() : Object.entries(options.headers);
    for (const [name, value] of source) headers[name] = String(value);
    return headers;
  };
  const invoke = async (cmd, args = {}, options = {}) => {
    const bytes = asBytes(args);
    const message = {
      cmd: String(cmd),
      key,
      args: bytes ? undefined : (args ?? {}),
      body: bytes ? toBase64(bytes) : undefined,
      headers: headersOf(options),
    };
    try {
      return await post(message);
    } catch (error) {
      throw typeof error === "string" ? error : error && error.message !== undefined ? error.message : String(error);
    }
  };
  Object.defineProperty(window, "__QUILLOCK__", {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
}

}  // namespace quillock
