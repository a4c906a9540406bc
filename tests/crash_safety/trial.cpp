/*
 * Builds one client folder per trial, runs launcher commands on it and judges what they leave. A
 * trial starts in prepare, which copies the pristine client, and goes through invoke for the run
 * that may be killed. From there rerun_and_count repeats the download and passes both runs to
 * Tally::add, or verdict_after_check lets the check settle the folder. Both paths measure the
 * folder against the snapshots in Context, so its scenario, reference and pristine must be filled
 * before a trial begins.
 */
#include "trial.hpp"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>

#include "game/client_folder_lock.hpp"

namespace crash_safety {

namespace fs = std::filesystem;

namespace {

// The names as kinds: time stamps and pack numbers hidden, each kind once.
std::string join(const std::vector<std::string>& names) {
  std::vector<std::string> kinds;
  for (const auto& name : names) {
    std::string kind = without_time_stamp(name);
    // Index 7 is the character after "data.00": data.003 becomes data.00N, while data.000 and
    // data.00C keep their names. Packs 1 to 8 thus fall into one kind and do not split the tally's
    // groups.
    if (kind.starts_with("data.00") && kind.size() > 7 && kind[7] >= '1' && kind[7] <= '8') {
      kind[7] = 'N';
    }
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  }
  std::string text;
  for (const auto& kind : kinds) text += (text.empty() ? "" : " ") + kind;
  return text.empty() ? "-" : text;
}

std::string describe_event(const std::string& line) {
  if (line.empty()) return "before the first event";
  // With exceptions switched off, a line cut short by a kill comes back as a discarded value
  // instead of throwing.
  auto event = nlohmann::json::parse(line, nullptr, false);
  if (event.is_discarded()) return "an unreadable event";
  const auto& payload = event["payload"];
  return "after " + payload.value("stage", std::string("?")) + " \"" +
         payload.value("message", std::string("?")) + "\"";
}

// The first reason that applies wins, from the worst down. The text becomes part of the tally's
// grouping key, so equal outcomes must yield equal text.
std::string outcome_kind(const ChildOutcome& rerun, const Comparison& comparison) {
  if (rerun.exit_code != 0) return "rerun failed: " + rerun.last_line;
  if (!comparison.usable) return "UNUSABLE: " + comparison.unusable_reason;
  if (!comparison.differing.empty()) {
    return "usable, not byte-identical: " + join(comparison.differing) +
           (comparison.strays.empty() ? "" : "; stray " + join(comparison.strays));
  }
  // Tally::add returns early when nothing differs and nothing is stray, so the list is not empty
  // here.
  return "byte-identical, stray " + join(comparison.strays);
}

// The staging folder of the level reached, which the check must have removed as no command
// reads it again; empty when it is gone.
std::string reached_level_staged(const Run& run) {
  // This follows XDG_CACHE_HOME as trial_run sets it; the two must change together.
  const fs::path patches = run.trial / "cache" / "greyhollows-launcher" / "patches";
  std::error_code error;
  // The error_code overload yields the end iterator when the patches folder is missing, so a trial
  // with nothing staged gives empty text rather than an exception.
  for (fs::directory_iterator client(patches, error), end; !error && client != end;
       client.increment(error)) {
    const fs::path staged = client->path() / std::to_string(kTargetLevel);
    if (fs::exists(fs::symlink_status(staged, error))) {
      return "the staging folder " + staged.string() + " stays";
    }
  }
  return {};
}

}  // namespace

Run trial_run(const Context& context, const std::string& name) {
  const fs::path trial = context.root / name;
  return {trial,
          trial / "client",
          {"ZQ_LAUNCHER_AUTH_BASE_URL=" + context.base_url, "TMPDIR=" + (trial / "tmp").string(),
           "XDG_CACHE_HOME=" + (trial / "cache").string()}};
}

Run prepare(const Context& context, const std::string& name) {
  const Run run = trial_run(context, name);
  fs::create_directories(run.trial / "tmp");
  fs::create_directories(run.trial / "cache");
  // The copy creates the client folder itself. Without an overwrite option it throws when a file
  // already exists, so a trial name serves for one fresh client.
  fs::copy(context.scenario->pristine_client, run.client, fs::copy_options::recursive);
  return run;
}

std::vector<std::string> invoke_arguments(const Run& run, const std::string& command) {
  const nlohmann::json arguments{{"clientFolder", run.client.string()},
                                 {"clientVersionKey", kVersionKey}};
  return {command, arguments.dump()};
}

std::optional<ChildOutcome> invoke(const Run& run, const std::string& command,
                                   std::optional<KillPoint> kill,
                                   const std::vector<std::string>& extra_environment) {
  std::vector<std::string> environment = run.environment;
  environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
  return run_child(LAUNCHER_INVOKE_PATH, invoke_arguments(run, command), environment, kill);
}

std::string left_in(const Context& context, const fs::path& client) {
  const FolderFiles now = read_folder(client);
  std::vector<std::string> extra, missing, changed;
  for (const auto& [name, bytes] : now) {
    if (!context.reference.contains(name)) {
      // Changed is measured against the pristine client, not the patched one, so a correctly
      // patched pack is listed too. A file that the patch adds is in the reference but not in
      // pristine, and appears in none of the three lists.
      extra.push_back(name);
    } else if (context.pristine.contains(name) && bytes != context.pristine.at(name)) {
      changed.push_back(name);
    }
  }
  for (const auto& [name, bytes] : context.reference) {
    if (!now.contains(name)) missing.push_back(name);
  }
  const auto level = patch_level(client);
  return "extra [" + join(extra) + "] missing [" + join(missing) + "] changed [" + join(changed) +
         "] level " + (level ? std::to_string(*level) : "unreadable");
}

std::string stage_of(const std::string& event_line) {
  auto event = nlohmann::json::parse(event_line, nullptr, false);
  // An empty line does not parse either, so a run killed before its first event also gives "none".
  return event.is_discarded() ? "none" : event["payload"].value("stage", std::string("?"));
}

std::string verdict_after_check(const Context& context, const Run& run) {
  const auto check = invoke(run, "check_game_patches", std::nullopt);
  if (!check) return "the check could not be started";
  if (check->exit_code != 0) return "the check failed: " + check->last_line;
  std::string fault;
  // The level picks the state to compare with. An unreadable level is an empty optional, which
  // never equals 5, so such a folder has to match the old client.
  if (patch_level(run.client) == kTargetLevel) {
    fault = new_level_fault(run.client, context.reference, context.scenario->patched);
    if (fault.empty()) fault = reached_level_staged(run);
    if (fault.empty()) return {};
    return "at the new level, but " + fault + ": " + left_in(context, run.client);
  }
  FolderFiles now = read_folder(run.client);
  // Dropped from the snapshot, not from the disk, so that the lock file does not count in the
  // byte-for-byte comparison.
  now.erase(std::string(launcher::kClientFolderLockName));
  fault = first_difference(now, context.pristine);
  if (fault.empty()) return {};
  return "not at the new level, and not at the old one byte for byte (" + fault +
         "): " + left_in(context, run.client);
}

bool rerun_and_count(const Context& context, Tally& tally, const Run& run, const std::string& label,
                     const ChildOutcome& first) {
  // This has to be read before the rerun, which works on the same folder and changes what the
  // first run left.
  const std::string left = left_in(context, run.client);
  const auto rerun = invoke(run, "download_game_patches", std::nullopt);
  if (!rerun) return false;
  tally.add(context, run, label, first, left, *rerun);
  return true;
}

void Tally::add(const Context& context, const Run& run, const std::string& point,
                const ChildOutcome& first, const std::string& left_after_first,
                const ChildOutcome& rerun) {
  ++trials_;
  killed_ += first.killed ? 1 : 0;
  const Comparison comparison =
      compare_with_reference(run.client, context.reference, context.scenario->patched);
  usable_ += rerun.exit_code == 0 && comparison.usable ? 1 : 0;
  // The exit code counts as well: a rerun that failed is grouped below even if the files match the
  // reference.
  if (rerun.exit_code == 0 && comparison.differing.empty() && comparison.strays.empty()) {
    ++identical_;
    return;
  }
  const std::string key = outcome_kind(rerun, comparison) + "\n      killed in stage " +
                          stage_of(first.last_event()) + "; left " + left_after_first;
  Group& group = groups_[key];
  // The count is 0 just after the map has created the group, so the example stays that of the
  // first trial with this key.
  if (group.count++ == 0) {
    group.example = point + ", killed " + describe_event(first.last_event());
  }
}

void Tally::print(const std::string& what) const {
  std::cout << what << " tried: " << trials_ << " (killed before the run ended: " << killed_
            << ")\n"
            << "byte-identical with no stray file: " << identical_ << " of " << trials_ << '\n'
            << "usable (every entry patched, level 5): " << usable_ << " of " << trials_ << '\n';
  for (const auto& [key, group] : groups_) {
    std::cout << "  " << group.count << "x " << key << "\n      e.g. " << group.example << '\n';
  }
}

}  // namespace crash_safety
