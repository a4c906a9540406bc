/*
 * Finds options by exact match in the flat argument list, without splitting it into pairs first,
 * so an option's value is whatever element comes next, even one that looks like another option.
 */
#include "updater/command_line.hpp"

#include <algorithm>

#include "updater/system.hpp"

namespace updater {

bool is_finalize_mode(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--finalize") != args.end();
}

launcher::Result<std::filesystem::path> arg_value(const std::vector<std::string>& args,
                                                  std::string_view name) {
  auto option = std::find(args.begin(), args.end(), name);
  if (option == args.end()) return launcher::fail("Missing argument " + std::string(name));
  // With "--log" as the last element there is no next one to read.
  if (std::next(option) == args.end()) {
    return launcher::fail("Missing value for argument " + std::string(name));
  }
  return path_from_text(*std::next(option));
}

}  // namespace updater
