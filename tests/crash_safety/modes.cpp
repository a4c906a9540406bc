/*
 * Disturbs patch jobs on throwaway client folders, by timed kills, by kills before a chosen file
 * operation, or by a second job started alongside. Each trial prepares a folder under its own
 * name, invokes the job, judges what is left and then removes the folder. The random points are
 * drawn from the event count and times of the clean patch in the context, so that patch must have
 * run first.
 */
#include "modes.hpp"

#include <future>
#include <iostream>
#include <random>

namespace crash_safety {

namespace fs = std::filesystem;

namespace {

// The index of the last "repacking" event of the clean patch: the swap follows it.
std::size_t last_repack_copy(const ChildOutcome& clean) {
  std::size_t last = 0;
  for (std::size_t i = 0; i < clean.event_lines.size(); ++i) {
    if (stage_of(clean.event_lines[i]) == "repacking") last = i;
  }
  return last;
}

// The same seed repeats the draws, but the delays are remainders by times measured in this run's
// clean patch, so they can differ between runs.
KillPoint random_point(const Context& context, int i, std::mt19937& random) {
  const ChildOutcome& clean = context.clean_patch;
  KillPoint kill;
  switch (i % 3) {
    case 0:
      kill.delay = std::chrono::microseconds(random() % (clean.elapsed.count() + 1));
      break;
    case 1:
      kill.after_events = 1 + random() % clean.event_lines.size();
      kill.delay = std::chrono::microseconds(random() % 2000);
      break;
    default: {
      // Adding 1 turns the index into a count: with the last copy at index 11, the kill waits for
      // 12 events. If the clean patch took 900000 us and that event came at 870000 us, the delay
      // is 0 to 30000 us.
      const std::size_t last = last_repack_copy(clean);
      kill.after_events = last + 1;
      const auto window = clean.elapsed - clean.event_times[last];
      kill.delay = std::chrono::microseconds(random() % (window.count() + 1));
    }
  }
  return kill;
}

std::string describe_point(const KillPoint& kill) {
  return (kill.after_events ? std::to_string(kill.after_events) + " events + " : "") +
         std::to_string(kill.delay.count()) + " us";
}

bool answered_ok(const ChildOutcome& run) { return run.exit_code == 0; }

// Both code and text must match; if the job's message is reworded, busy answers turn into failed
// pairs.
bool answered_busy(const ChildOutcome& run) {
  return run.exit_code == 1 &&
         run.last_line.find("is already running in the client folder") != std::string::npos;
}

}  // namespace

int random_kill_points(const Context& context, int points, unsigned seed) {
  std::mt19937 random(seed);
  Tally tally;
  for (int i = 0; i < points; ++i) {
    const KillPoint kill = random_point(context, i, random);
    const Run run = prepare(context, "trial-" + std::to_string(i));
    const auto first = invoke(run, "download_game_patches", kill);
    if (!first) return 2;
    const std::string label = "point " + std::to_string(i) + ": " + describe_point(kill);
    if (!rerun_and_count(context, tally, run, label, *first)) return 2;
    fs::remove_all(run.trial);
  }
  tally.print("kill points (seed " + std::to_string(seed) + ")");
  return tally.all_usable() ? 0 : 1;
}

int kill_before_each_file_operation(const Context& context) {
  Tally tally;
  int settled = 0;
  for (int n = 1;; ++n) {
    const Run run = prepare(context, "operation-" + std::to_string(n));
    const auto first =
        invoke(run, "download_game_patches", std::nullopt,
               {"LD_PRELOAD=" KILL_LIBRARY_PATH, "CRASH_SAFETY_ROOT=" + run.trial.string(),
                "CRASH_SAFETY_KILL_AT=" + std::to_string(n)});
    if (!first) return 2;
    // A run that ends unkilled met fewer than n operations and is not counted: with 10 operations,
    // n = 11 ends the loop and the tally holds 10 trials.
    if (!first->killed) {
      fs::remove_all(run.trial);
      break;
    }
    const std::string label = "before file operation " + std::to_string(n);
    // The check comes before the rerun, whose download would replace the state being judged.
    const std::string verdict = verdict_after_check(context, run);
    if (verdict.empty()) {
      ++settled;
    } else {
      std::cout << "  " << label << ", after the check: " << verdict << '\n';
    }
    if (!rerun_and_count(context, tally, run, label, *first)) return 2;
    fs::remove_all(run.trial);
  }
  tally.print("file operations killed before");
  std::cout << "old or new level after the next check: " << settled << " of " << tally.trials()
            << '\n';
  // Zero trials fail the mode, since a run that was never killed proves nothing.
  return tally.trials() > 0 && tally.all_usable() && settled == tally.trials() ? 0 : 1;
}

int two_jobs_at_once(const Context& context, int trials) {
  int sound = 0, busy = 0;
  for (int i = 0; i < trials; ++i) {
    const Run run = prepare(context, "pair-" + std::to_string(i));
    const std::string second = i % 2 == 0 ? "download_game_patches" : "repack_client";
    // launch::async gives each job its own thread right away; a deferred one would wait for get(),
    // and the two would not overlap.
    auto first_job =
        std::async(std::launch::async, [&] { return invoke(run, "download_game_patches", {}); });
    auto second_job = std::async(std::launch::async, [&] { return invoke(run, second, {}); });
    const auto a = first_job.get();
    const auto b = second_job.get();
    if (!a || !b) return 2;
    busy += (answered_busy(*a) ? 1 : 0) + (answered_busy(*b) ? 1 : 0);
    const bool answers_sound =
        (answered_ok(*a) || answered_busy(*a)) && (answered_ok(*b) || answered_busy(*b));
    // A repack's ok does not count as patched: when the download answers busy and the repack ok,
    // another download runs before the comparison with the reference.
    const bool patched = answered_ok(*a) || (second != "repack_client" && answered_ok(*b));
    std::string verdict = answers_sound ? "" : "an answer other than ok or busy";
    if (verdict.empty() && !patched) {
      const auto after = invoke(run, "download_game_patches", {});
      if (!after) return 2;
      if (!answered_ok(*after)) verdict = "the download after the pair failed: " + after->last_line;
    }
    if (verdict.empty()) {
      const Comparison comparison =
          compare_with_reference(run.client, context.reference, context.scenario->patched);
      if (!comparison.usable) verdict = "UNUSABLE: " + comparison.unusable_reason;
    }
    if (verdict.empty()) {
      ++sound;
    } else {
      std::cout << "  pair " << i << " (download and " << second << "): " << verdict
                << "\n      answers: " << a->last_line << " | " << b->last_line << '\n';
    }
    fs::remove_all(run.trial);
  }
  std::cout << "two jobs at once: " << sound << " of " << trials
            << " trials answered ok or busy and left a usable client (" << busy
            << " jobs answered that the folder was busy)\n";
  return sound == trials ? 0 : 1;
}

}  // namespace crash_safety
