// Test builds only: the window test's hooks into the page. Compiled into the test launcher
// (launcher-e2e, LAUNCHER_TEST_AUTOMATION) and never into the launcher program. Main thread,
// at start.
#pragma once

#include "shell/app_config.hpp"
#include "shell/web_window.hpp"

namespace launcher {

// Adds the script file named by ZQ_LAUNCHER_TEST_SCRIPT, when that variable is set, to the
// scripts injected into the page at document start. Ends the process (exit code 101) when the
// file cannot be read, so a test never runs without its script. The page's content policy then
// lets it reach the account address (the tests' local site) instead of the built-in site.
void add_test_script(AppConfig& config);

// Writes the page's console messages to the launcher's standard error (WebKit's setting for
// standard output sends them there), where the test reads them.
void forward_page_console(WebWindow& window);

}  // namespace launcher
