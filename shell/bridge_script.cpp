/*
 * Builds the script text that gives the launcher's page its calls and events, and makes the key
 * that marks those calls. The interface script leaves the api object, a delivery function and an
 * opener function on `window`. The link-opener script then moves that opener into the api object,
 * so it has to run second. A call leaves as one JSON text and its promise settles from the parsed
 * reply. Events come in the other way, through the delivery function, which finds the callbacks by
 * event name.
 */
#include "shell/bridge_script.hpp"

#include <openssl/rand.h>

#include <array>

#include "lib/sha256.hpp"

namespace launcher {

// The key is pasted unescaped into a script string and from there into each message, so a quote or
// backslash in it would break both: the key ab12 ends the script with ("ab12"); and starts each
// message with {"key":"ab12",. In the script, `listen` stores its callback only after the host has
// agreed, so a refused call leaves nothing behind. The `active` flag lets the returned function
// send at most one "unlisten" however often it is called. `deliver` walks a copy of the callbacks,
// so one may unsubscribe during delivery, and one that throws does not stop the rest.
std::string interface_script(std::string_view bridge_key) {
  // `encode` builds the argument text by recursion and carries the path along for its error texts:
  // {a: {b: NaN}} is refused with "args.a.b is NaN", because NaN minus itself, like Infinity minus
  // itself, is not 0. Only the chain of enclosing objects is searched for a repeat, so one object
  // used twice side by side passes while a cycle is refused. That chain also limits depth: 64
  // nested levels pass and the 65th throws. An undefined property is skipped, so {a: 1, b:
  // undefined} becomes {"a":1}, but an undefined array item throws, since leaving it out would
  // shift the items after it.
  return R"js(((key) => {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.greyhollows;
  if (!channel || window.__GREYHOLLOWS__) return;

  // Taken now, before any page script runs: a page script that later replaces the prototype's
  // method or a global never sees a message, and so never the key.
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const copy = window.structuredClone;
  const keysOf = Object.keys;
  const prototypeOf = Object.getPrototypeOf;
  const isArray = Array.isArray;
  const typeTag = Function.prototype.call.bind(Object.prototype.toString);

  // Every call travels as one JSON text that begins with the key, so the host can refuse any
  // other sender before it reads the rest. Every reply is JSON text; parsing it (never
  // evaluating it) settles the call.
  const call = async (fields) => {
    const reply = parse(await post('{"key":"' + key + '",' + fields + '}'));
    if (!reply.ok) throw reply.error;
    return reply.value;
  };

  // The arguments as JSON text, or a thrown sentence that says what cannot be sent: a value
  // the message channel cannot carry would otherwise leave the call unanswered, and JSON
  // would silently drop or change it.
  const maxDepth = 64;
  const plainOnly =
      '; only text, finite numbers, true, false, null, arrays and plain objects can be sent';
  const encode = (value, path, ancestors, paths) => {
    switch (typeof value) {
      case 'string':
        return stringify(value);
      case 'boolean':
        return value ? 'true' : 'false';
      case 'number':
        if (value - value === 0) return stringify(value);
        throw path + ' is ' + value + plainOnly;
      case 'object':
        break;
      case 'bigint':
        throw path + ' is a BigInt' + plainOnly;
      default:
        throw path + ' is ' + (typeof value === 'undefined' ? 'undefined' : 'a ' + typeof value) +
            plainOnly;
    }
    if (value === null) return 'null';
    const depth = ancestors.length;
    for (let i = 0; i < depth; ++i) {
      if (ancestors[i] === value) throw path + ' refers back to ' + paths[i];
    }
    if (depth === maxDepth) throw 'they are nested deeper than ' + maxDepth + ' levels';
    const inner = [...ancestors, value];
    const innerPaths = [...paths, path];
    if (isArray(value)) {
      let text = '';
      for (let i = 0; i < value.length; ++i) {
        text += (i ? ',' : '') + encode(value[i], path + '[' + i + ']', inner, innerPaths);
      }
      return '[' + text + ']';
    }
    const prototype = prototypeOf(value);
    if (prototype !== Object.prototype && prototype !== null) {
      throw path + ' is a ' + typeTag(value).slice(8, -1) + plainOnly;
    }
    let text = '';
    for (const name of keysOf(value)) {
      const item = value[name];
      // Left out, as JSON leaves it out: how optional arguments are commonly passed.
      if (item === undefined) continue;
      text += (text ? ',' : '') + stringify(name) + ':' +
          encode(item, path + '.' + name, inner, innerPaths);
    }
    return '{' + text + '}';
  };
  const encodeArguments = (cmd, args) => {
    try {
      const text = encode(args, 'args', [], []);
      // What looks plain may still be a Proxy, which no message can carry.
      try {
        copy(args);
      } catch {
        throw 'they hold a Proxy or another object that cannot be copied';
      }
      return text;
    } catch (problem) {
      if (typeof problem !== 'string') throw problem;
      throw 'Cannot send the arguments of ' + cmd + ': ' + problem;
    }
  };

  const listeners = new Map();
  let nextId = 1;
  const deliver = (event, payloadText) => {
    const callbacks = listeners.get(event);
    if (!callbacks) return;
    const payload = JSON.parse(payloadText);
    for (const callback of [...callbacks.values()]) {
      try {
        callback({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  };
  Object.defineProperty(window, '__GREYHOLLOWS_DELIVER__', { value: deliver });

  const api = {};
  const method = (name, value) =>
    Object.defineProperty(api, name, { value, enumerable: true });
  method('invoke', async (cmd, args) => {
    cmd = String(cmd);
    args = args !== null && typeof args === 'object' ? args : {};
    return call('"kind":"invoke","cmd":' + stringify(cmd) + ',"args":' +
                encodeArguments(cmd, args));
  });
  method('listen', async (event, callback) => {
    event = String(event);
    await call('"kind":"listen","event":' + stringify(event));
    const id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, callback);
    let active = true;
    return () => {
      if (!active) return;
      active = false;
      const callbacks = listeners.get(event);
      callbacks.delete(id);
      if (callbacks.size === 0) listeners.delete(event);
      call('"kind":"unlisten","event":' + stringify(event)).catch(() => {});
    };
  });
  // The link opener takes this once and removes it; it can only ask for a link to be opened.
  Object.defineProperty(window, '__GREYHOLLOWS_OPEN__', {
    value: async (url) => call('"kind":"open","url":' + stringify(String(url))),
    configurable: true });
  Object.defineProperty(window, '__GREYHOLLOWS__', { value: api, enumerable: true });
})(")js" +
         std::string(bridge_key) + "\");\n";
}

// Needs the interface script to have run in the same page: without the api object or the opener it
// returns before adding its click listener, and links behave as usual. The opener was defined as
// configurable because `delete` in strict mode throws on a property that is not.
std::string_view link_opener_script() {
  // `closest` finds the link even when the click lands on an element inside it. The default action
  // is cancelled only after the scheme has matched, so other links keep their normal handling.
  // `URL` lower-cases the scheme, so HTTPS: still matches the list.
  return R"js((() => {
  'use strict';
  const api = window.__GREYHOLLOWS__;
  const openUrl = window.__GREYHOLLOWS_OPEN__;
  delete window.__GREYHOLLOWS_OPEN__;
  if (!api || !openUrl) return;
  Object.defineProperty(api, 'openUrl', { value: openUrl, enumerable: true });

  const openableSchemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch {
      return;
    }
    if (!openableSchemes.includes(url.protocol)) return;
    event.preventDefault();
    openUrl(url.href).catch((error) => console.error(error));
  });
})();
)js";
}

// The digest turns 32 random bytes into 64 hex digits, which meets the letters-and-digits rule of
// `interface_script`.
std::string new_bridge_key() {
  std::array<unsigned char, 32> bytes{};
  // RAND_bytes reports success only as 1. The empty result must not be used as a key, since
  // `parse_bridge_request` requires one that is not empty.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return {};
  // Written as hex through the digest helper: the key stays a plain script string.
  return sha256_bytes_hex(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace launcher
