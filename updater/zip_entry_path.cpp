#include "updater/zip_entry_path.hpp"

#include <string>
#include <vector>

#include "updater/system.hpp"

namespace updater {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool has_drive_or_root(std::string_view name) {
  if (!name.empty() && is_separator(name.front())) return true;
  return name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':';
}

}  // namespace

launcher::Result<std::filesystem::path> enclosed_entry_path(std::string_view name) {
  if (name.find('\0') != std::string_view::npos || has_drive_or_root(name)) {
    return launcher::fail(std::string(kInvalidEntryPath));
  }
  // The components below the top, as a stack: ".." takes one off, a name puts one on.
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const std::string_view component = name.substr(start, end - start);
    if (component == "..") {
      if (components.empty()) return launcher::fail(std::string(kInvalidEntryPath));
      components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.emplace_back(component);
    }
    start = end + 1;
  }
  // Joined as one text: appending a component such as "C:" on its own would, on Windows, replace
  // the path instead of extending it.
  std::string joined;
  for (const std::string& component : components) {
    if (!joined.empty()) joined += '/';
    joined += component;
  }
  std::filesystem::path relative = path_from_text(joined);
  if (relative.has_root_name() || relative.has_root_directory()) {
    return launcher::fail(std::string(kInvalidEntryPath));
  }
  return relative;
}

bool is_folder_entry(std::string_view name) { return !name.empty() && is_separator(name.back()); }

}  // namespace updater
