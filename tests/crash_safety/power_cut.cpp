#include <unistd.h>

#include <iostream>
#include <set>

#include "lib/sha256.hpp"
#include "loop_image.hpp"
#include "modes.hpp"

namespace crash_safety {

namespace fs = std::filesystem;
using launcher::fail;
using launcher::Result;

namespace {

// Each run of the job, stopped or not, ends within this even on a heavily loaded machine.
constexpr std::chrono::seconds kRunLimit{600};
// Far more file operations than one download, apply and repack make: the run's end when the
// job should somehow never run out of them.
constexpr int kMaxOperations = 2000;
constexpr const char* kTrialName = "power-cut";

struct Images {
  fs::path base;        // the pristine client on a fresh file system
  fs::path job;         // the copy a stopped command runs on
  fs::path cut;         // what reached the device when the patch stopped
  fs::path settle_cut;  // what reached it when the check after that cut stopped
};

// The image every point starts from; a failure means this machine cannot loop-mount.
Result<void> write_base_image(const Context& context, const Images& images) {
  LAUNCHER_TRY(make_ext4_image(images.base));
  auto mounted = LoopMount::mount(images.base, context.root / kTrialName);
  LAUNCHER_TRY(mounted);
  prepare(context, kTrialName);
  return mounted->unmount();
}

// Runs `command` on a copy of `from` (in `images.job`), to stop it before its file operation
// `n`; a stopped command leaves the copy of its device in `cut`.
Result<ChildOutcome> stop_at(const Context& context, const Images& images, const fs::path& from,
                             const std::string& command, int n, const fs::path& cut) {
  const Run run = trial_run(context, kTrialName);
  LAUNCHER_TRY(copy_image(from, images.job));
  auto mounted = LoopMount::mount(images.job, run.trial);
  LAUNCHER_TRY(mounted);
  std::vector<std::string> environment = run.environment;
  environment.insert(environment.end(),
                     {"LD_PRELOAD=" KILL_LIBRARY_PATH, "CRASH_SAFETY_ROOT=" + run.trial.string(),
                      "CRASH_SAFETY_STOP_AT=" + std::to_string(n)});
  Result<void> copied;
  const auto job = run_child_until_stopped(
      LAUNCHER_INVOKE_PATH, invoke_arguments(run, command), environment,
      context.root / "power-cut-job.out", kRunLimit, [&] { copied = copy_image(images.job, cut); });
  LAUNCHER_TRY(mounted->unmount());
  if (!job) return fail(command + " could not be started");
  if (job->killed && !job->stopped) return fail(command + " did not end within its limit");
  if (!job->stopped && job->exit_code != 0) return fail(command + " failed: " + job->last_line);
  LAUNCHER_TRY(copied);
  return *job;
}

// What the cut left in the client folder, as one digest (backups' time stamps hidden), when it
// left an undo record or a journal for the next check to settle; nothing otherwise.
Result<std::optional<std::string>> state_to_settle(const Context& context, const Images& images) {
  const Run run = trial_run(context, kTrialName);
  auto mounted = LoopMount::mount(images.cut, run.trial);
  LAUNCHER_TRY(mounted);
  bool work = false;
  std::string state;
  for (const auto& [name, bytes] : read_folder(run.client)) {
    const bool record = name.ends_with(".undo") || name.ends_with(".journal");
    work = work || record;
    // A record names the backups, so their time stamps are hidden in its text too.
    state += without_time_stamp(name) + '\0' +
             launcher::sha256_bytes_hex(record ? without_time_stamp(bytes) : bytes) + '\n';
  }
  LAUNCHER_TRY(mounted->unmount());
  if (!work) return std::optional<std::string>{};
  return std::optional<std::string>{launcher::sha256_bytes_hex(state)};
}

struct SettleCuts {
  int tried = 0;
  int settled = 0;
};

// Cuts the power again during the check that settles the cut image, before each of its file
// operations in turn; the check after that must still find the old or the new level. Most cuts
// in a row leave the same state (only a sync changes what the device holds), so each state is
// cut once: `seen` holds those done.
Result<SettleCuts> cut_during_settle(const Context& context, const Images& images,
                                     const std::string& label, std::set<std::string>& seen) {
  SettleCuts cuts;
  auto state = state_to_settle(context, images);
  LAUNCHER_TRY(state);
  if (!*state || !seen.insert(**state).second) return cuts;
  for (int m = 1; m <= kMaxOperations; ++m) {
    auto check = stop_at(context, images, images.cut, "check_game_patches", m, images.settle_cut);
    LAUNCHER_TRY(check);
    if (!check->stopped) return cuts;
    ++cuts.tried;
    const Run run = trial_run(context, kTrialName);
    auto mounted = LoopMount::mount(images.settle_cut, run.trial);
    LAUNCHER_TRY(mounted);
    const std::string verdict = verdict_after_check(context, run);
    LAUNCHER_TRY(mounted->unmount());
    if (verdict.empty()) {
      ++cuts.settled;
    } else {
      std::cout << "  " << label << ", then before the check's file operation " << m
                << ", after the next check: " << verdict << '\n';
    }
  }
  return fail("the check made more than " + std::to_string(kMaxOperations) + " file operations");
}

// Mounts the cut image and settles it with the next command. Empty when it holds the old or
// the new level; otherwise what is wrong. The rerun after it is counted in `tally`.
Result<std::string> check_cut_image(const Context& context, const Images& images, Tally& tally,
                                    const std::string& label, const ChildOutcome& job) {
  const Run run = trial_run(context, kTrialName);
  auto mounted = LoopMount::mount(images.cut, run.trial);
  LAUNCHER_TRY(mounted);
  const std::string verdict = verdict_after_check(context, run);
  if (!rerun_and_count(context, tally, run, label, job)) {
    return fail("the download after the check could not be started");
  }
  LAUNCHER_TRY(mounted->unmount());
  return verdict;
}

}  // namespace

int power_cut_before_each_file_operation(const Context& context) {
  if (::geteuid() != 0) {
    std::cout << "power cut: SKIPPED, mounting an image takes root\n";
    return kSkipped;
  }
  const fs::path images_folder = context.root / "power-cut-images";
  fs::create_directories(images_folder);
  const Images images{images_folder / "base.img", images_folder / "job.img",
                      images_folder / "cut.img", images_folder / "settle-cut.img"};
  if (auto written = write_base_image(context, images); !written) {
    std::cout << "power cut: SKIPPED, this machine cannot loop-mount an ext4 image: "
              << written.error() << '\n';
    return kSkipped;
  }

  Tally tally;
  int settled = 0;
  SettleCuts settle_cuts;
  std::set<std::string> settle_states;
  for (int n = 1;; ++n) {
    const std::string label = "power cut before file operation " + std::to_string(n);
    if (n > kMaxOperations) {
      std::cout << "  the job made more than " << kMaxOperations << " file operations\n";
      return 1;
    }
    const auto job = stop_at(context, images, images.base, "download_game_patches", n, images.cut);
    if (!job) {
      std::cout << "  " << label << ": " << job.error() << '\n';
      return 1;
    }
    if (!job->stopped) break;
    const auto again = cut_during_settle(context, images, label, settle_states);
    const auto verdict = again ? check_cut_image(context, images, tally, label, *job)
                               : Result<std::string>(fail(again.error()));
    if (!verdict) {
      std::cout << "  " << label << ": " << verdict.error() << '\n';
      return 1;
    }
    settle_cuts.tried += again->tried;
    settle_cuts.settled += again->settled;
    if (verdict->empty()) {
      ++settled;
    } else {
      std::cout << "  " << label << ", after the check: " << *verdict << '\n';
    }
  }
  tally.print("power cuts before file operations");
  std::cout << "old or new level after the next check: " << settled << " of " << tally.trials()
            << "\npower cut again during that check's settle: old or new level after the check "
               "after it: "
            << settle_cuts.settled << " of " << settle_cuts.tried << '\n';
  const bool all_settled = settled == tally.trials() && settle_cuts.settled == settle_cuts.tried;
  return tally.trials() > 0 && settle_cuts.tried > 0 && tally.all_usable() && all_settled ? 0 : 1;
}

}  // namespace crash_safety
