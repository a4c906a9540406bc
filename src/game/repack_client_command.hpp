// The page command `repack_client`: identifies the client, then rebuilds its pack files on the
// executor's blocking pool. It neither reads nor changes the local patch record.
#pragma once

#include <functional>
#include <string>

#include "game/game_repack_status.hpp"
#include "lib/command.hpp"
#include "lib/executor.hpp"

namespace launcher {

// Runs `repack` on the blocking pool and waits for it. A job that throws, or that the pool
// drops unrun, answers "Client repack task failed: {e}"; otherwise the job's own result.
// Called on a runtime worker, which waits while the job runs.
Result<GameRepackStatus> run_repack_on_blocking_pool(
    Executor& executor, std::function<Result<GameRepackStatus>()> repack);

// Emits "game-patch-progress" ("repacking", "repacked") through the application.
Result<GameRepackStatus> repack_client_command(const CommandContext& context,
                                               std::string client_folder,
                                               std::string client_version_key);

}  // namespace launcher
