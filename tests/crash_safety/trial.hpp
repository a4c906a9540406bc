// What every crash-safety mode shares: the patched reference, a fresh client per trial, the
// command runner started against it, and the tally of outcomes.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_run.hpp"
#include "client_state.hpp"
#include "scenario.hpp"

namespace crash_safety {

struct Context {
  std::filesystem::path root;
  const Scenario* scenario = nullptr;
  std::string base_url;
  FolderFiles reference;     // the client after a clean patch
  FolderFiles pristine;      // the client before it
  ChildOutcome clean_patch;  // the clean patch's run, for its events and timing
};

struct Run {
  std::filesystem::path trial;
  std::filesystem::path client;
  std::vector<std::string> environment;
};

// A fresh copy of the pristine client with a temporary folder (and so a staging folder) of its
// own, kept across the killed run and the run after it.
Run prepare(const Context& context, const std::string& name);

// The paths and environment of the trial `name` without creating anything: for a client that is
// already in place.
Run trial_run(const Context& context, const std::string& name);

// The command runner's arguments for `command` on the trial's client.
std::vector<std::string> invoke_arguments(const Run& run, const std::string& command);

// Runs launcher-invoke with `command` ("download_game_patches" or "repack_client") on the
// trial's client, with `extra_environment` added.
std::optional<ChildOutcome> invoke(const Run& run, const std::string& command,
                                   std::optional<KillPoint> kill,
                                   const std::vector<std::string>& extra_environment = {});

// What a run left: files beyond the reference, reference files missing, changed, and level.
std::string left_in(const Context& context, const std::filesystem::path& client);

// The stage of a progress event line, "none" when there is none.
std::string stage_of(const std::string& event_line);

class Tally;

// What the next command makes of a cut-short run: the check settles the folder, which must then
// hold the client at its old level byte for byte or at its new one (new_level_fault). Empty
// when it does; otherwise what is wrong.
std::string verdict_after_check(const Context& context, const Run& run);

// After a first run that was cut short: notes what it left, runs the download again and counts
// the trial. False when the second run cannot be started.
bool rerun_and_count(const Context& context, Tally& tally, const Run& run, const std::string& label,
                     const ChildOutcome& first);

// Counts trials and groups every one that did not end byte-identical by what it left.
class Tally {
 public:
  // `first` is the interrupted run, `rerun` the one after it.
  void add(const Context& context, const Run& run, const std::string& point,
           const ChildOutcome& first, const std::string& left_after_first,
           const ChildOutcome& rerun);
  void print(const std::string& what) const;
  bool all_usable() const { return usable_ == trials_; }
  int trials() const { return trials_; }

 private:
  struct Group {
    int count = 0;
    std::string example;
  };
  int trials_ = 0, killed_ = 0, identical_ = 0, usable_ = 0;
  std::map<std::string, Group> groups_;
};

}  // namespace crash_safety
