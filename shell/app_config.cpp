#include "shell/app_config.hpp"

#include "shell/bridge_script.hpp"

namespace launcher {

Result<AppConfig> build_app_config(std::span<const EmbeddedAsset> page_table,
                                   std::span<const EmbeddedAsset> icon_table) {
  AppConfig config;
  config.page_assets = page_table;
  const std::string page_path = "/" + config.window.page;
  if (find_asset(page_table, page_path) == nullptr) {
    return fail("the page " + page_path + " is missing from the embedded assets");
  }
  auto icon = load_asset(icon_table, "/32x32.png");
  if (!icon) return fail("the window icon /32x32.png is missing from the embedded assets");
  if (!*icon) return std::move(*icon).take_error();
  config.window_icon_png = std::move((*icon)->bytes);
  config.interface_script = std::string(interface_script());
  config.link_opener_script = std::string(link_opener_script());
  return config;
}

}  // namespace launcher
