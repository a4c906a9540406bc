// crash_safety: treats a generated client the way a player's machine may: kills the command
// runner (download_game_patches against the local test site, taking the client from level 3 to
// level 5) in the middle of download, apply and repack, cuts its power (on a loop-mounted
// image), or starts two jobs on it at once, then compares the client with a cleanly patched one.
// Prints what each outcome left behind.
// Exit code: 0 when every client came out usable, 1 when one did not, 2 for a usage error or
// when the run itself could not be set up, 77 when this machine cannot cut power (skipped).
#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/test_temp_folder.hpp"
#include "modes.hpp"
#include "test_site.hpp"

namespace {

namespace fs = std::filesystem;
using namespace crash_safety;

constexpr std::string_view kUsage =
    "usage: crash_safety [KILL_POINTS [SEED]]   kill patch downloads at random points\n"
    "                                           (default 40 points, seed from the clock)\n"
    "       crash_safety --each-file-operation  kill before every rename, link and deletion\n"
    "       crash_safety --power-cut            cut power before every rename, link, deletion\n"
    "                                           and sync (root: a loop-mounted ext4 image)\n"
    "       crash_safety --two-jobs TRIALS      start two jobs on one client at once\n"
    "       crash_safety --help\n";

enum class Mode { random_points, each_file_operation, power_cut, two_jobs };

struct Options {
  Mode mode = Mode::random_points;
  int count = 40;
  unsigned seed = 0;
};

template <class T>
std::optional<T> positive_number(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

std::string not_a_number(std::string_view what, std::string_view text) {
  return std::string(what) + " " + std::string(text) + ": not a whole number from 1";
}

// The options, or the reason the command line is refused.
std::variant<Options, std::string> parse(int argc, char** argv) {
  Options options;
  options.seed = static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch() /
                                       std::chrono::microseconds(1));
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--each-file-operation") {
    options.mode = Mode::each_file_operation;
    return options;
  }
  if (args.size() == 1 && args[0] == "--power-cut") {
    options.mode = Mode::power_cut;
    return options;
  }
  if (!args.empty() && args[0] == "--two-jobs") {
    options.mode = Mode::two_jobs;
    if (args.size() != 2) return std::string("--two-jobs takes one number, TRIALS");
    auto trials = positive_number<int>(args[1]);
    if (!trials) return not_a_number("TRIALS", args[1]);
    options.count = *trials;
    return options;
  }
  if (!args.empty() && args[0].starts_with('-')) return "unknown option " + std::string(args[0]);
  if (args.size() > 2) return std::string("KILL_POINTS and SEED at most");
  if (!args.empty()) {
    auto points = positive_number<int>(args[0]);
    if (!points) return not_a_number("KILL_POINTS", args[0]);
    options.count = *points;
  }
  if (args.size() == 2) {
    auto seed = positive_number<unsigned>(args[1]);
    if (!seed) return not_a_number("SEED", args[1]);
    options.seed = *seed;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << kUsage;
    return 0;
  }
  const auto parsed = parse(argc, argv);
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    std::cerr << "crash_safety: " << *problem << '\n' << kUsage;
    return 2;
  }
  const auto* options = &std::get<Options>(parsed);

  launcher::TempFolder root;
  auto scenario = write_scenario(root.path() / "pristine", root.path() / "site");
  if (!scenario) {
    std::cerr << "crash_safety: " << scenario.error() << '\n';
    return 2;
  }
  launcher::test_site::TestSite site(root.path() / "site");
  if (!site.start()) {
    std::cerr << "crash_safety: the test site could not bind 127.0.0.1\n";
    return 2;
  }
  if (auto published = publish_patch_lists(*scenario, root.path() / "site", site.base_url());
      !published) {
    std::cerr << "crash_safety: " << published.error() << '\n';
    return 2;
  }

  Context context{root.path(), &*scenario, site.base_url(), {}, {}, {}};
  const Run clean = prepare(context, "reference");
  const auto clean_patch = invoke(clean, "download_game_patches", std::nullopt);
  if (!clean_patch || clean_patch->exit_code != 0) {
    std::cerr << "crash_safety: the clean patch failed: "
              << (clean_patch ? clean_patch->last_line : "could not start") << '\n';
    return 2;
  }
  context.reference = read_folder(clean.client);
  context.pristine = read_folder(scenario->pristine_client);
  context.clean_patch = *clean_patch;
  std::cout << "clean patch: " << clean_patch->event_lines.size() << " progress events in "
            << clean_patch->elapsed.count() / 1000.0 << " ms\n";

  switch (options->mode) {
    case Mode::random_points:
      std::cout << "seed " << options->seed << " (crash_safety " << options->count << ' '
                << options->seed << " repeats this run)\n";
      return random_kill_points(context, options->count, options->seed);
    case Mode::each_file_operation:
      return kill_before_each_file_operation(context);
    case Mode::power_cut:
      return power_cut_before_each_file_operation(context);
    case Mode::two_jobs:
      return two_jobs_at_once(context, options->count);
  }
  return 2;
}
