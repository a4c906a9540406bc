#include "updater/launcher_start.hpp"

#include <string>

#include "platform/process_start.hpp"
#include "updater/log.hpp"
#include "updater/system.hpp"
#include "updater/update_lock.hpp"

namespace updater {

launcher::Result<void> restart_launcher(const std::filesystem::path& program,
                                        const std::filesystem::path& install_folder,
                                        const std::filesystem::path& log,
                                        std::string_view announcement) {
  // The launcher may install an update itself at once; the files it runs from are in place.
  release_install_lock();
  log_message(log, std::string(announcement) + path_text(program));
  auto started = launcher::start_process(program, {}, install_folder);
  if (!started) {
    return launcher::with_prefix("Failed to restart launcher: ", std::move(started).take_error());
  }
  return {};
}

}  // namespace updater
