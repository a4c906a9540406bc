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
// handler named below, in the form of shell/bridge_protocol.hpp.
#pragma once

#include <string_view>

namespace launcher {

std::string_view interface_script();
std::string_view link_opener_script();

inline constexpr const char* kBridgeHandlerName = "greyhollows";

}  // namespace launcher
