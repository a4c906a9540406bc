#include "shell/bridge_script.hpp"

#include <openssl/rand.h>

#include <array>

#include "lib/sha256.hpp"

namespace launcher {

std::string interface_script(std::string_view bridge_key) {
  return R"js(((key) => {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.greyhollows;
  if (!channel || window.__GREYHOLLOWS__) return;

  // Taken now, before any page script runs: a page script that later replaces the prototype's
  // method or a global never sees a message, and so never the key.
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  // Every reply is JSON text; parsing it (never evaluating it) settles the call.
  const call = async (message) => {
    const reply = parse(await post({ ...message, key }));
    if (!reply.ok) throw reply.error;
    return reply.value;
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
  method('invoke', (cmd, args) =>
    call({ kind: 'invoke', cmd: String(cmd),
           args: args !== null && typeof args === 'object' ? args : {} }));
  method('listen', async (event, callback) => {
    event = String(event);
    await call({ kind: 'listen', event });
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
      call({ kind: 'unlisten', event }).catch(() => {});
    };
  });
  // The link opener takes this once and removes it; it can only ask for a link to be opened.
  Object.defineProperty(window, '__GREYHOLLOWS_OPEN__', {
    value: (url) => call({ kind: 'open', url: String(url) }), configurable: true });
  Object.defineProperty(window, '__GREYHOLLOWS__', { value: api, enumerable: true });
})(")js" +
         std::string(bridge_key) + "\");\n";
}

std::string_view link_opener_script() {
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

std::string new_bridge_key() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return {};
  // Written as hex through the digest helper: the key stays a plain script string.
  return sha256_bytes_hex(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace launcher
