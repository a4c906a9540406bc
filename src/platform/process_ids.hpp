// Process ids as names of what a run leaves on disk: a file or folder named with the id of the
// process that made it can be removed once that process has ended.
#pragma once

#include <cstddef>
#include <cstdint>

namespace launcher {

// The most digits a process id has in decimal: Windows' are 32 bits wide; Linux never hands
// out one above 4194304 (its PID_MAX_LIMIT).
#ifdef _WIN32
inline constexpr std::size_t kMaxProcessIdDigits = 10;
#else
inline constexpr std::size_t kMaxProcessIdDigits = 7;
#endif

std::int64_t current_process_id();

// True while a process with this id exists (also when it belongs to another user); false once
// it has ended.
bool process_is_running(std::int64_t id);

}  // namespace launcher
