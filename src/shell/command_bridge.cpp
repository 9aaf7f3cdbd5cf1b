#include "shell/command_bridge.h"

#include <nlohmann/json.hpp>

#include "config/app_origin.h"
#include "platform/secret_memory.h"

namespace quillock {

namespace {

constexpr char kChannel[] = "quillock";

void wipe_strings(nlohmann::json& value) {
  if (value.is_string()) {
    platform::wipe_string(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& item : value) wipe_strings(item);
  }
}

// Hands an answer to the page; runs on the main loop. The answer travels as
// text, which the bridge script parses: the host makes no script values. The
// web view reads messages in a script engine of its own, which it tears down
// once no message has come for 10 s; a value made in any engine of the host's
// and handed to the reply had its strings end up in that engine, whose
// teardown then freed them a second time. The reply's error text is the one
// answer that needs no script value, so every answer takes it (see
// `page_reply`).
// Once given to the web view, the host's copies of an answer (an unprotected
// token, a handed-over PIN key) are wiped rather than left to the allocator.
void deliver(WebKitScriptMessageReply* reply, Answer& answer) {
  std::string text = page_reply(answer);
  webkit_script_message_reply_return_error_message(reply, text.c_str());
  platform::wipe_string(text);
  wipe_strings(answer.value);
  platform::wipe_string(answer.error);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  const auto& bridge = *static_cast<const CommandBridge*>(data);
  // The reply is all that is kept until the answer: the message's value and
  // its engine are the web view's, read here as JSON text and let go of.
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

std::string page_reply(const Answer& answer) {
  PageAnswer out = page_answer(answer);
  return out.ok ? "{\"ok\":" + out.text + "}" : nlohmann::json{{"error", out.text}}.dump();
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
  const parse = JSON.parse;
  const hasOwn = Object.prototype.hasOwnProperty;
  const textOf = (error) =>
    typeof error === "string" ? error : error && error.message !== undefined ? String(error.message) : String(error);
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
    // Every answer of the host's comes as the reply's error text: {"ok": value}
    // or {"error": text}. Any other text is the web view's own refusal.
    let text;
    try {
      await post(message);
      text = "the host's answer could not be read";
    } catch (error) {
      text = textOf(error);
    }
    let answer;
    try {
      answer = parse(text);
    } catch {
      throw text;
    }
    if (answer !== null && typeof answer === "object") {
      if (hasOwn.call(answer, "ok")) return answer.ok;
      if (hasOwn.call(answer, "error") && typeof answer.error === "string") throw answer.error;
    }
    throw text;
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
