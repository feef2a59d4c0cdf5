/*
 * Builds the JavaScript that gives the page window.api, by pasting the method names into a fixed
 * script text. Both variants send a JSON-shaped copy of the arguments and turn failures into
 * rejected Promises. They differ in how an answer finds its call: WebKitGTK's postMessage returns
 * a Promise itself, while WebView2 delivers answers as separate message events, so that script
 * keeps a map of waiting calls by number.
 */
#include "window/bridge_script.hpp"

#include <nlohmann/json.hpp>

namespace velmo::ui {

std::string webkit_bridge_script(const std::vector<std::string>& method_names) {
  // A JSON array of strings is also a JavaScript array literal, so dump() does the quoting and
  // escaping: names a and b become ["a","b"]. A name that is not valid UTF-8 makes it throw.
  const std::string names = nlohmann::json(method_names).dump();
  // kBridgeHandlerName is pasted unquoted after a dot, so it must stay a plain JavaScript
  // identifier.
  return std::string(R"JS((() => {
  'use strict';
  const handler = window.webkit.messageHandlers.)JS") +
         kBridgeHandlerName + R"JS(;
  const asError = (failure) => failure instanceof Error ? failure : new Error(String(failure));
  const api = {};
  for (const method of )JS" +
         names + R"JS() {
    api[method] = (...args) => {
      try {
        // Values cross in JSON shape; anything else (a function, a cycle) would leave
        // the Promise unsettled, so it is turned into JSON here or fails here.
        const message = JSON.parse(JSON.stringify({ method, args }));
        return handler.postMessage(message).catch((failure) => { throw asError(failure); });
      } catch (failure) {
        return Promise.reject(asError(failure));
      }
    };
  }
  Object.defineProperty(window, 'api', { value: Object.freeze(api), enumerable: true });
})();
)JS";
}

std::string webview2_bridge_script(const std::vector<std::string>& method_names) {
  const std::string names = nlohmann::json(method_names).dump();
  // The first call gets number 1. Its entry is in the map before the post and leaves it with the
  // answer or a failed post, so a repeated or unknown number is ignored. A call that is never
  // answered stays pending.
  return std::string(R"JS((() => {
  'use strict';
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  const asError = (failure) => failure instanceof Error ? failure : new Error(String(failure));
  const waiting = new Map();
  let lastId = 0;
  webview.addEventListener('message', (event) => {
    const answer = event.data;
    if (answer === null || typeof answer !== 'object' || !waiting.has(answer.id)) return;
    const { resolve, reject } = waiting.get(answer.id);
    waiting.delete(answer.id);
    if (answer.ok !== true) {
      reject(new Error(String(answer.text)));
      return;
    }
    try {
      resolve(JSON.parse(answer.text));
    } catch (failure) {
      reject(asError(failure));
    }
  });
  const api = {};
  for (const method of )JS") +
         names + R"JS() {
    api[method] = (...args) => {
      try {
        // Values cross in JSON shape; anything else (a function, a cycle) fails here.
        const message = JSON.parse(JSON.stringify({ method, args }));
        const id = ++lastId;
        return new Promise((resolve, reject) => {
          waiting.set(id, { resolve, reject });
          try {
            webview.postMessage({ id, method: message.method, args: message.args });
          } catch (failure) {
            waiting.delete(id);
            reject(asError(failure));
          }
        });
      } catch (failure) {
        return Promise.reject(asError(failure));
      }
    };
  }
  Object.defineProperty(window, 'api', { value: Object.freeze(api), enumerable: true });
})();
)JS";
}

}  // namespace velmo::ui
