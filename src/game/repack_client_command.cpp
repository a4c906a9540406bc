/*
 * Turns a page request into a repack by resolving the folder, then the client version, then taking
 * the folder's lock, with the first failure returned before any pack is touched.
 */
#include "game/repack_client_command.hpp"

#include <exception>
#include <utility>

#include "game/client_folder.hpp"
#include "game/client_folder_lock.hpp"
#include "game/client_identification.hpp"
#include "game/repack.hpp"

namespace launcher {

Result<GameRepackStatus> run_repack_on_blocking_pool(
    Executor& executor, std::function<Result<GameRepackStatus>()> repack) {
  // The try spans both the submit and get(), since get() rethrows here whatever the job threw on
  // the pool's thread.
  try {
    return executor.spawn_blocking(std::move(repack)).get();
  } catch (const std::exception& ended) {
    return fail("Client repack task failed: " + std::string(ended.what()));
  }
}

Result<GameRepackStatus> repack_client_command(const CommandContext& context,
                                               std::string client_folder,
                                               std::string client_version_key) {
  auto choice = resolve_client_folder(client_folder, client_version_key);
  if (!choice) return std::move(choice).take_error();
  // Only a supported client is repacked; which version it is plays no further part.
  auto version = resolve_client_version(context.state(), choice->folder, choice->version_key);
  if (!version) return std::move(version).take_error();
  // `lock` must stay a named local: it lives until the blocking call below has returned, which
  // covers the whole repack.
  auto lock = begin_client_folder_job(choice->folder);
  if (!lock) return std::move(lock).take_error();
  // Capturing the address of `context.app` relies on this call waiting for the job; the folder is
  // copied into the closure.
  return run_repack_on_blocking_pool(context.executor,
                                     [app = &context.app, folder = choice->folder] {
                                       return repack_client_data_files(app, folder);
                                     });
}

}  // namespace launcher
