// The ways crash_safety treats a client. Each returns the process exit code: 0 when every
// client came out usable, 1 when one did not, 2 when a run could not be started.
#pragma once

#include "trial.hpp"

namespace crash_safety {

// Kills patch downloads at random points: a third anywhere in the run's time, a third just
// after a chosen progress event, a third in the repack's swap window (after its last copy).
int random_kill_points(const Context& context, int points, unsigned seed);

// Kills a patch download just before each of its renames, links and deletions in turn (the
// edges of every swap window), until a run meets no more of them. After each kill the next
// check must find the client at its old level byte for byte or at its new one, no backup left.
int kill_before_each_file_operation(const Context& context);

// Stops a patch download running on an ext4 image just before each of its renames, links,
// deletions and syncs in turn, copies the image while it is stopped (what a power cut would
// leave), mounts the copy and checks it as the file-operation kills are checked. Where the cut
// left something to settle, the power is cut again before each file operation of that check,
// and the check after it must find the old or the new level too. Returns kSkipped when this
// machine cannot loop-mount an image (not root, no loop device).
inline constexpr int kSkipped = 77;
int power_cut_before_each_file_operation(const Context& context);

// Starts two jobs on one client at the same moment from two processes: two downloads, or a
// download and a repack. Each must answer ok or the folder-busy text, and the client must end
// usable (after one more download when no download went through).
int two_jobs_at_once(const Context& context, int trials);

}  // namespace crash_safety
