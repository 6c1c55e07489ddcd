/*
 * Builds the document-start script that gives the page its bridge object by filling four
 * placeholders in a fixed JavaScript template with JSON literals. The script numbers each request,
 * adds the run's token, posts it on the webkit message handler and keeps its promise until an
 * answer comes. That answer arrives either through the handler's returned promise or through
 * __NODARA_INTERNAL__.deliver batches sent by the host. Both globals are defined non-writable and
 * non-configurable, and the script does nothing when the handler is absent or __NODARA_SHELL__
 * already exists.
 */
#include "app/bridge_script.h"

namespace nodara::host {
namespace {

// Runs at document start in the top frame of the embedded interface only.
constexpr const char* kScript = R"JS((() => {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.nodara;
  if (!channel || window.__NODARA_SHELL__) return;
  const token = __TOKEN__;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;

  const send = (message) => new Promise((resolve, reject) => {
    const id = nextId++;
    let text;
    try {
      text = JSON.stringify(Object.assign(message, { id, token }));
    } catch (error) {
      reject(String(error));
      return;
    }
    pending.set(id, { resolve, reject });
    const reply = channel.postMessage(text);
    // Hosts with a reply channel answer through the returned promise; others call answer().
    if (reply && typeof reply.then === 'function') {
      reply.then((answer) => {
        const [ok, value] = JSON.parse(answer);
        internal.answer(id, ok, value);
      }, (error) => internal.answer(id, false, String(error)));
    }
  });

  const shell = {
    invoke: (command, args) => send({ kind: 'invoke', command, args: args === undefined ? {} : args }),
    plugin: (name, operation, args) =>
      send({ kind: 'plugin', plugin: name, operation, args: args === undefined ? {} : args }),
    listen: (event, handler) => {
      if (typeof handler !== 'function') throw new TypeError('listen needs a handler function');
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = (payload) => handler(payload);
      set.add(entry);
      return () => { set.delete(entry); };
    },
    os: Object.freeze(__OS__),
    app: Object.freeze(__APP__),
    config: Object.freeze(__CONFIG__),
  };

  const internal = {
    answer(id, ok, value) {
      const request = pending.get(id);
      if (!request) return;
      pending.delete(id);
      if (ok) request.resolve(value); else request.reject(value);
    },
    emit(event, payload) {
      const set = listeners.get(event);
      if (!set) return;
      for (const handler of [...set]) {
        try { handler(payload); } catch (error) { console.error('[nodara] listener of ' + event + ' failed', error); }
      }
    },
    // A batch from the host: ["answer", id, ok, value] and ["emit", event, payload] in order.
    deliver(batch) {
      for (const item of typeof batch === 'string' ? JSON.parse(batch) : batch) {
        if (item[0] === 'answer') internal.answer(item[1], item[2], item[3]);
        else if (item[0] === 'emit') internal.emit(item[1], item[2]);
      }
    },
  };

  const fixed = (value) => ({ value: Object.freeze(value), writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, '__NODARA_SHELL__', fixed(shell));
  Object.defineProperty(window, '__NODARA_INTERNAL__', fixed(internal));
})();
)JS";

// Each placeholder occurs exactly once in kScript, so replacing the first occurrence fills it.
void replace(std::string& text, std::string_view placeholder, const std::string& value) {
  text.replace(text.find(placeholder), placeholder.size(), value);
}

// ensure_ascii escapes every non-ASCII character, so the JSON text can be spliced into the script
// as a JavaScript expression.
std::string js_literal(const nodara::Json& value) {
  return value.dump(-1, ' ', true, nodara::Json::error_handler_t::replace);
}

}  // namespace

std::string bridge_script(const std::string& token, const nodara::Json& os_facts, const nodara::Json& app_facts,
                          const nodara::Json& config) {
  std::string script = kScript;
  // The token goes in as a JSON string literal, so quotes or backslashes in it cannot end the
  // literal early.
  replace(script, "__TOKEN__", js_literal(token));
  replace(script, "__OS__", js_literal(os_facts));
  replace(script, "__APP__", js_literal(app_facts));
  replace(script, "__CONFIG__", js_literal(config));
  return script;
}

}  // namespace nodara::host
