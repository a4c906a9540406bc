/*
 * Assembles the launcher's configuration step by step and stops with an error at the first part
 * that cannot be had. The page is merely looked up here, while the icon is also unpacked. The
 * bridge key must exist before the interface script, which is built with it.
 */
#include "shell/app_config.hpp"

#include "config/endpoints.hpp"
#include "shell/bridge_script.hpp"

namespace launcher {

std::string page_content_policy(std::string_view site_origin) {
  const std::string site(site_origin);
  // Small images and fonts of the page's build are inlined as data: addresses.
  return "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self' data:; "
         "img-src 'self' data: " +
         site + "; connect-src 'self' " + site +
         "; frame-src 'self'; base-uri 'none'; form-action 'none'";
}

Result<AppConfig> build_app_config(std::span<const EmbeddedAsset> page_table,
                                   std::span<const EmbeddedAsset> icon_table) {
  AppConfig config;
  config.page_assets = page_table;
  // Table paths begin with a slash, so launcher.html is looked up as /launcher.html.
  const std::string page_path = "/" + config.window.page;
  if (find_asset(page_table, page_path) == nullptr) {
    return fail("the page " + page_path + " is missing from the embedded assets");
  }
  auto icon = load_asset(icon_table, "/32x32.png");
  // Two layers: an empty optional means no such entry, an error inside means its bytes did not
  // unpack.
  if (!icon) return fail("the window icon /32x32.png is missing from the embedded assets");
  if (!*icon) return std::move(*icon).take_error();
  config.window_icon_png = std::move((*icon)->bytes);
  config.bridge_key = new_bridge_key();
  if (config.bridge_key.empty()) return fail("no random source for the page's bridge key");
  config.interface_script = interface_script(config.bridge_key);
  config.link_opener_script = std::string(link_opener_script());
  config.content_policy = page_content_policy(launcher_endpoints().site_origin);
  return config;
}

}  // namespace launcher
