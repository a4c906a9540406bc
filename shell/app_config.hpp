// The launcher's application configuration: identity, the one window, the page's assets and
// the scripts injected into it. Built once at start (on the context thread) and read-only
// afterwards; the tables it points to live in static storage.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "lib/launcher_version.hpp"
#include "lib/result.hpp"
#include "shell/asset_table.hpp"

namespace launcher {

struct AppIdentity {
  std::string product_name = "launcher";
  std::string version = std::string(launcher_version());
  std::string identifier = "com.greyhollows.launcher";
  std::string package_name = "launcher";
  std::string package_authors = "Grey Hollows";
  std::string package_description = "Launcher";
};

struct WindowSettings {
  std::string label = "main";
  std::string page = "launcher.html";  // a path into the asset table
  std::string title = "Launcher";
  int width = 1224;
  int height = 731;
  int min_width = 1088;
  int min_height = 646;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = true;
  bool closable = true;
  bool decorations = false;
  bool centred = true;
  bool zoom_keys = false;
  bool private_browsing = false;
};

struct AppConfig {
  AppIdentity identity;
  WindowSettings window;
  std::span<const EmbeddedAsset> page_assets;
  std::string window_icon_png;     // 32 x 32 RGBA, PNG-encoded
  std::string bridge_key;          // the page's proof of origin on every call, new for each run
  std::string interface_script;    // the page's global script interface, holding the key
  std::string link_opener_script;  // the link opener's addition to it
  std::string content_policy;      // the Content-Security-Policy every page file is served with
};

// The page's own files run, and only they: scripts, styles and fonts from its own origin;
// connections and images also to `site_origin`; frames of its own origin only.
std::string page_content_policy(std::string_view site_origin);

// Builds the record from the given tables. Fails when the window's page or the icon is not in
// its table, the icon cannot be unpacked or no bridge key can be made.
Result<AppConfig> build_app_config(std::span<const EmbeddedAsset> page_table,
                                   std::span<const EmbeddedAsset> icon_table);

}  // namespace launcher
