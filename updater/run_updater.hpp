// The updater program: reads its command line, runs install or finalize mode, answers the exit
// code. Single-threaded.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace updater {

// Leaves `reason`, why the install of `package` failed, where the launcher that handed the
// package over finds it; answers whether it did.
using LeaveFailure = std::function<launcher::Result<bool>(const std::filesystem::path& package,
                                                          std::string_view reason)>;

// `args` is the whole command line, the program's own path first. Answers 0 when the mode's work
// succeeded; otherwise writes "Updater failed: {message}" to standard error and answers 1. An
// install that fails for good while the old launcher is still in place (a failure to make the
// extraction folder included) leaves the reason through `leave_failure` and starts the old
// launcher again only when it was left. Once the new files are in place a launcher is always
// started: directly when the finalizing copy cannot be started, and by a finalizing copy that
// gives up without having started one.
int run_updater(const std::vector<std::string>& args, const LeaveFailure& leave_failure);

}  // namespace updater
