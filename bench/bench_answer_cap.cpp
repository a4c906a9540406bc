// Memory under an oversized answer: the local test site streams a 1 GiB JSON answer for the
// patch list and for the update manifest; the launcher's readers must end both with the cap's
// text while the process stays small; a patch list just under its cap is read whole and parsed
// up to the reader's bound on the number of values.
// Prints each text and the peak resident memory; exits 1 when the peak reaches 200 MiB or an
// oversized answer was not refused.

#include <cstdio>
#include <filesystem>

#include "bench_memory.hpp"
#include "bench_usage.hpp"
#include "game/patch_list.hpp"
#include "test_site.hpp"
#include "updater/update_check.hpp"

namespace {

constexpr std::uint64_t kAnswerBytes = std::uint64_t{1} << 30;
constexpr std::uint64_t kPeakLimit = 200ull * 1024 * 1024;

bool report(const char* what, const launcher::Result<void>& outcome) {
  const bool refused =
      !outcome && outcome.error().find("the answer is larger than") != std::string::npos;
  std::printf("%s: %s\n", what, outcome ? "accepted" : outcome.error().c_str());
  return refused;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace launcher;
  if (argc != 1) {
    return bench_usage(argc, argv,
                       "usage: bench_answer_cap\n"
                       "  reads a 1 GiB patch list and update manifest from a local test site;\n"
                       "  exits 1 unless both are refused with the cap's text below 200 MiB\n");
  }
  test_site::Fault oversized;
  oversized.status = 200;
  oversized.oversized = kAnswerBytes;
  test_site::TestSite site(std::filesystem::temp_directory_path());
  if (!site.start()) return 1;
  site.set_fault("/api/launcher/patches", oversized);
  site.set_fault("/launcher/linux/version.json", oversized);

  auto client = make_launcher_http_client();
  if (!client) return 1;
  LauncherState state(site.base_url(), std::move(*client), {}, std::nullopt);
  auto list = fetch_launcher_patch_list(state, "main", 0);
  bool refused = report("1 GiB patch list answer", list ? Result<void>() : fail(list.error()));

  auto update_client = HttpClient::create();
  if (!update_client) return 1;
  auto manifest =
      fetch_update_manifest(*update_client, site.base_url() + "/launcher/linux/version.json");
  refused = report("1 GiB update manifest", manifest ? Result<void>() : fail(manifest.error())) &&
            refused;

  // The worst that passes the cap: an answer just under it, read whole and parsed until the
  // reader's value bound stops it.
  oversized.oversized = kMaxPatchListBytes - 1;
  site.set_fault("/api/launcher/patches", oversized);
  auto under_cap = fetch_launcher_patch_list(state, "main", 0);
  std::printf("patch list answer just under the cap: %s\n",
              under_cap ? "accepted" : under_cap.error().c_str());

  const std::uint64_t peak = peak_resident_bytes();
  std::printf("peak resident memory: %.1f MiB (limit %.0f MiB)\n", peak / 1048576.0,
              kPeakLimit / 1048576.0);
  return refused && peak < kPeakLimit ? 0 : 1;
}
