/*
 * Runs build_app_config on a thread of its own with a chosen stack size and hands its result back,
 * ending the process if either the thread or the build fails.
 */
#include "shell/app_context.hpp"

#include <iostream>
#include <optional>

#include "shell/context_thread.hpp"
#include "shell/fatal_fault.hpp"

namespace launcher {

AppConfig build_app_context(std::span<const EmbeddedAsset> page_table,
                            std::span<const EmbeddedAsset> icon_table) {
  // Filled in by the thread; the optional lets it start without a value.
  std::optional<Result<AppConfig>> built;
  const auto started = run_on_thread_with_stack(
      kContextStackBytes, [&] { built.emplace(build_app_config(page_table, icon_table)); });
  if (!started) fatal_fault("unable to create thread with 8MiB stack: " + started.error());
  if (!*built) {
    std::cerr << "the generated application context failed during creation: " << built->error()
              << '\n';
    end_process(kFatalExitCode);
  }
  return std::move(**built);
}

}  // namespace launcher
