// The two scripts injected at document start into the launcher's page (top frame).
//
// The interface script defines
//
//   window.__GREYHOLLOWS__ = {
//     invoke(cmd, args) -> Promise   // resolves with the command's JSON answer,
//                                    // rejects with its error text (a string)
//     listen(event, cb) -> Promise<() => void>  // cb({event, payload}); the function unsubscribes
//   }
//
// The link-opener script adds `openUrl(url) -> Promise` (http(s), mailto and tel only;
// rejects with a text) to that object when it exists, and opens the system's handler instead
// of navigating on a left click (no Alt or Meta) on a link with target "_blank", or with Ctrl
// or Shift held, whose scheme is one of those four. Calls travel through the script message
// handler named below, in the form of shell/bridge_protocol.hpp. Every call carries the bridge
// key, which only the interface script's own closure holds, beside the handler's send function
// taken before any page script runs: the message handler is visible to every frame and its
// messages do not say which frame sent them, so the key is how the host tells the launcher's
// page from any other sender.
#pragma once

#include <string>
#include <string_view>

namespace launcher {

// `bridge_key` is made of letters and digits only.
std::string interface_script(std::string_view bridge_key);
std::string_view link_opener_script();

// A fresh unguessable bridge key (hex digits), or an empty text when the system has
// no random source.
std::string new_bridge_key();

inline constexpr const char* kBridgeHandlerName = "greyhollows";

}  // namespace launcher
