#include <unistd.h>

#include <iostream>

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
  fs::path base;  // the pristine client on a fresh file system
  fs::path job;   // the copy the stopped job runs on
  fs::path cut;   // what reached the job's device when it stopped
};

// The image every point starts from; a failure means this machine cannot loop-mount.
Result<void> write_base_image(const Context& context, const Images& images) {
  LAUNCHER_TRY(make_ext4_image(images.base));
  auto mounted = LoopMount::mount(images.base, context.root / kTrialName);
  LAUNCHER_TRY(mounted);
  prepare(context, kTrialName);
  return mounted->unmount();
}

// Runs the job on a fresh copy of the base image, to stop it before its file operation `n`;
// a stopped job leaves the copy of its device in `images.cut`.
Result<ChildOutcome> stop_job_at(const Context& context, const Images& images, int n) {
  const Run run = trial_run(context, kTrialName);
  LAUNCHER_TRY(copy_image(images.base, images.job));
  auto mounted = LoopMount::mount(images.job, run.trial);
  LAUNCHER_TRY(mounted);
  std::vector<std::string> environment = run.environment;
  environment.insert(environment.end(),
                     {"LD_PRELOAD=" KILL_LIBRARY_PATH, "CRASH_SAFETY_ROOT=" + run.trial.string(),
                      "CRASH_SAFETY_STOP_AT=" + std::to_string(n)});
  Result<void> cut;
  const auto job =
      run_child_until_stopped(LAUNCHER_INVOKE_PATH, invoke_arguments(run, "download_game_patches"),
                              environment, context.root / "power-cut-job.out", kRunLimit,
                              [&] { cut = copy_image(images.job, images.cut); });
  LAUNCHER_TRY(mounted->unmount());
  if (!job) return fail("the job could not be started");
  if (job->killed && !job->stopped) return fail("the job did not end within its limit");
  if (!job->stopped && job->exit_code != 0) return fail("the job failed: " + job->last_line);
  LAUNCHER_TRY(cut);
  return *job;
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
                      images_folder / "cut.img"};
  if (auto written = write_base_image(context, images); !written) {
    std::cout << "power cut: SKIPPED, this machine cannot loop-mount an ext4 image: "
              << written.error() << '\n';
    return kSkipped;
  }

  Tally tally;
  int settled = 0;
  for (int n = 1;; ++n) {
    const std::string label = "power cut before file operation " + std::to_string(n);
    if (n > kMaxOperations) {
      std::cout << "  the job made more than " << kMaxOperations << " file operations\n";
      return 1;
    }
    const auto job = stop_job_at(context, images, n);
    if (!job) {
      std::cout << "  " << label << ": " << job.error() << '\n';
      return 1;
    }
    if (!job->stopped) break;
    const auto verdict = check_cut_image(context, images, tally, label, *job);
    if (!verdict) {
      std::cout << "  " << label << ": " << verdict.error() << '\n';
      return 1;
    }
    if (verdict->empty()) {
      ++settled;
    } else {
      std::cout << "  " << label << ", after the check: " << *verdict << '\n';
    }
  }
  tally.print("power cuts before file operations");
  std::cout << "old or new level after the next check: " << settled << " of " << tally.trials()
            << '\n';
  return tally.trials() > 0 && tally.all_usable() && settled == tally.trials() ? 0 : 1;
}

}  // namespace crash_safety
