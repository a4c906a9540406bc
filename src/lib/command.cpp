/*
 * Holds the non-template parts of command handling: access to the shared state, argument lookup
 * and the rejection text.
 */
#include "lib/command.hpp"

#include "lib/fatal_fault.hpp"

namespace launcher {

LauncherState& CommandContext::state() const {
  if (!state_) throw FatalFault("launcher state is not registered");
  return *state_;
}

namespace command_detail {

Error argument_error(std::string_view command, std::string_view key, const std::string& reason) {
  return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
              "`: " + reason);
}

const nlohmann::json* find_argument(const nlohmann::json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  auto found = arguments.find(std::string(key));
  // A key that holds null still counts as found, so the caller's reader decides whether null is
  // acceptable.
  return found == arguments.end() ? nullptr : &*found;
}

}  // namespace command_detail
}  // namespace launcher
