// Feeds arbitrary entry names to the ZIP entry path rule: an accepted name must give a relative
// path without root, drive, "." or ".." that stays below any extraction folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "updater/zip_entry_path.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  auto relative = updater::enclosed_entry_path(name);
  if (!relative) return 0;
  if (relative->has_root_name() || relative->has_root_directory()) std::abort();
  for (const auto& component : *relative) {
    if (component == ".." || component == "." || component.empty()) std::abort();
  }
  const std::filesystem::path base = "/extract";
  const auto inside = (base / *relative).lexically_normal().lexically_relative(base);
  if (!relative->empty() && (inside.empty() || *inside.begin() == "..")) std::abort();
  return 0;
}
