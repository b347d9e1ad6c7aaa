/*
 * Builds the JavaScript the shell installs in each page and the snippets it later evaluates in
 * that page to answer calls and deliver events. bridge_script fills the window label into a fixed
 * script that keeps pending calls by numeric id and listeners by event name. settle_script and
 * event_script produce calls into that script's __settle and __dispatch, so their ids and event
 * names must match what the page registered. Calls leave the page as JSON text through the
 * "quorvane" message handler.
 */
#include <fmt/format.h>

#include "shell/app.hpp"

namespace quorvane::shell {

// Installed at document start in every page. Calls travel as JSON text to the native side
// and come back through __settle; events arrive through __dispatch.
std::string bridge_script(std::string_view label) {
  // The script returns at once when __QUORVANE__ exists, so a second injection keeps the first
  // bridge and its pending calls. Events named "shell:..." are only recorded locally; other names
  // first await a 'plugin:event|listen' call, so a refused listen rejects and stores no handler. A
  // handler that throws is rethrown from a timer, so the handlers after it still run. __settle
  // ignores unknown or already settled ids.
  static constexpr std::string_view body = R"JS((() => {
  if (window.__QUORVANE__) return;
  const pending = new Map();
  const listeners = new Map();
  let nextCall = 1;
  let nextListener = 1;
  const post = (text) => window.webkit.messageHandlers.quorvane.postMessage(text);
  // A lone UTF-16 surrogate has no spelling in UTF-8, so no reader on the native side takes
  // it: strings and keys travel with U+FFFD in its place.
  function wellFormed(key, value) {
    if (typeof value === 'string') return value.toWellFormed();
    if (value && typeof value === 'object' && !Array.isArray(value) &&
        Object.keys(value).some((name) => !name.isWellFormed()))
      return Object.fromEntries(
        Object.entries(value).map(([name, member]) => [name.toWellFormed(), member]));
    return value;
  }
  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      try {
        const call = { id, cmd: String(cmd), args: args === undefined ? {} : args };
        post(JSON.stringify(call, wellFormed));
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }
  async function listen(event, handler) {
    const name = String(event);
    if (!name.startsWith('shell:')) await invoke('plugin:event|listen', { event: name });
    const id = nextListener++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    return () => {
      const forEvent = listeners.get(name);
      if (forEvent) forEvent.delete(id);
    };
  }
  function __settle(id, ok, value) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(value);
    else call.reject(value);
  }
  function __dispatch(event, payload) {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    for (const handler of [...forEvent.values()]) {
      try {
        handler({ event, payload });
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  }
  Object.defineProperty(window, '__QUORVANE__', {
    value: Object.freeze({ invoke, listen, label: __LABEL__, __settle, __dispatch }),
    configurable: false,
    writable: false,
  });
})();)JS";
  std::string script(body);
  // Encoding the label as a JSON string gives a quoted JavaScript literal, so quotes or
  // backslashes in a label cannot break the script.
  const std::string quoted = Json(std::string(label)).dump();
  // Only the first occurrence is replaced, and the body holds one; 9 is the length of "__LABEL__".
  script.replace(script.find("__LABEL__"), 9, quoted);
  return script;
}

// json_text goes in unquoted and must already be a JSON value; ok picks resolve or reject, so id
// 7, false and "\"no\"" give __settle(7, false, "no").
std::string settle_script(std::uint64_t id, bool ok, const std::string& json_text) {
  return fmt::format("window.__QUORVANE__.__settle({}, {}, {});", id, ok ? "true" : "false",
                     json_text);
}

std::string event_script(std::string_view event, const std::string& payload_json) {
  // Compact output with non-ASCII kept as is; with the replace handler, invalid UTF-8 in the event
  // name becomes U+FFFD instead of throwing.
  return fmt::format("window.__QUORVANE__.__dispatch({}, {});",
                     Json(std::string(event)).dump(-1, ' ', false, Json::error_handler_t::replace),
                     payload_json);
}

} // namespace quorvane::shell
