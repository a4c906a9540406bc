#include "shell/test_automation.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "config/endpoints.hpp"
#include "shell/fatal_fault.hpp"

namespace launcher {

void add_test_script(AppConfig& config) {
  const char* path = std::getenv("ZQ_LAUNCHER_TEST_SCRIPT");
  if (path == nullptr) return;
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  if (!file) fatal_fault(std::string("cannot read the test script ") + path);
  config.interface_script += "\n" + text.str();
  // The test page takes its site origin from the script, and the tests point it and the account
  // address at one local site: that site is the one the page may reach.
  config.content_policy = page_content_policy(auth_base_url());
}

void forward_page_console(WebWindow& window) {
  webkit_settings_set_enable_write_console_messages_to_stdout(
      webkit_web_view_get_settings(window.web_view()), TRUE);
}

}  // namespace launcher
