// Feeds arbitrary bytes to the strict record reader: it must answer a record or a reason,
// never crash, and whatever it accepts must read back the same after writing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "models/launcher_patch_file.hpp"
#include "models/record.hpp"

namespace {

struct PatchListSample {
  std::string server_slug;
  std::uint32_t current_version = 0;
  std::optional<std::uint16_t> status;
  std::vector<launcher::LauncherPatchFile> files;
  std::map<std::string, std::string> cookies;
  bool flag = false;
};

}  // namespace

template <>
struct launcher::RecordSpec<PatchListSample> {
  static constexpr std::string_view name = "PatchListSample";
  static constexpr auto fields = std::make_tuple(
      field("serverSlug", &PatchListSample::server_slug),
      field("currentVersion", &PatchListSample::current_version),
      field("status", &PatchListSample::status), field("files", &PatchListSample::files),
      field("cookies", &PatchListSample::cookies), field("flag", &PatchListSample::flag));
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto record = launcher::read_json<PatchListSample>(text);
  if (!record) return 0;
  auto written = launcher::to_json_value(*record).dump();
  auto again = launcher::read_json<PatchListSample>(written);
  if (!again || launcher::to_json_value(*again).dump() != written) std::abort();
  return 0;
}
