/*
 * Builds JavaScript source text for the page. The bridge script defines `window.__QUILLOCK__`, and
 * the link and dialog scripts look it up only when a click or a call happens, so it must exist by
 * then. The OS facts script depends on none of the others.
 */
#include "shell/page_scripts.h"

namespace quillock {

// The key is written as a JSON string, so quotes and backslashes in it cannot end the literal
// early. Bytes are turned into text in chunks of 0x8000 (32768), because one call with too many
// arguments can fail: 70000 bytes take three calls. A failed call throws the bare message text
// where there is one, not an Error object.
std::string bridge_script(const std::string& invoke_key) {
  return "(() => {\n  const key = " + nlohmann::json(invoke_key).dump() + ";\n" + R"JS(
  const channel = window.webkit.messageHandlers.quillock;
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
  const invoke = async (cmd, args = {}, options = {}) => {
    const message = { cmd: String(cmd), key };
    const bytes = asBytes(args);
    if (bytes) message.body = toBase64(bytes);
    else message.args = args ?? {};
    if (options && options.headers) {
      const headers = {};
      const source = options.headers instanceof Headers ? options.headers.entries() : Object.entries(options.headers);
      for (const [name, value] of source) headers[name] = String(value);
      message.headers = headers;
    }
    try {
      return await channel.postMessage(message);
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

// Takes over primary-button clicks on a link with a non-empty href when it targets _blank or Ctrl
// or Shift is held. The default action is cancelled only after the scheme check, so other links
// keep their normal behaviour.
std::string link_click_script() {
  return R"JS((() => {
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event
      .composedPath()
      .find((node) => node instanceof HTMLAnchorElement && (node.getAttribute("href") ?? "") !== "");
    if (!anchor) return;
    if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href, window.location.href);
    } catch {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    window.__QUILLOCK__.invoke("plugin:opener|open_url", { url: url.href }).catch(() => {});
  });
})();
)JS";
}

// The replaced confirm returns a promise, which is truthy by itself, so a caller must await it
// before testing the answer.
std::string dialog_script() {
  return R"JS((() => {
  window.alert = (message) => {
    window.__QUILLOCK__.invoke("plugin:dialog|message", { message: String(message) }).catch(() => {});
  };
  window.confirm = (message) => window.__QUILLOCK__.invoke("plugin:dialog|confirm", { message: String(message) });
})();
)JS";
}

// JSON text is also a valid JavaScript expression, so the dump is pasted in as it is. Strings in
// `facts` must be valid UTF-8, or dump() throws.
std::string os_facts_script(const nlohmann::ordered_json& facts) {
  return "Object.defineProperty(window, \"__QUILLOCK_OS__\", { value: Object.freeze(" + facts.dump() +
         "), writable: false, configurable: false });\n";
}

}  // namespace quillock
