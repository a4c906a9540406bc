/*
 * Checks how the application configuration is built from the two asset tables, and what happens
 * when one lacks its entry. The failures are provoked by passing one table in the other's place.
 * The context tests then cover the thread's stack size and the way a failed build ends the
 * process.
 */
#include "shell/app_config.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include "shell/app_context.hpp"
#include "shell/context_thread.hpp"
#include "shell/tests/fixture_tables.hpp"

namespace launcher {
namespace {

TEST(AppConfig, BuildsFromTablesHoldingThePageAndIcon) {
  auto config = build_app_config(fixture_page_assets(), window_icon_assets());
  ASSERT_TRUE(config.ok()) << config.error();
  // Compares addresses, not contents: the configuration must refer to the caller's table, not to a
  // copy.
  EXPECT_EQ(config->page_assets.data(), fixture_page_assets().data());
  // A PNG file starts with one non-text byte followed by the letters "PNG", hence offset 1.
  EXPECT_EQ(config->window_icon_png.substr(1, 3), "PNG");
  EXPECT_NE(config->interface_script.find("__GREYHOLLOWS__"), std::string::npos);
  EXPECT_NE(config->link_opener_script.find("openUrl"), std::string::npos);
}

TEST(AppConfig, FailsWithoutThePageOrTheIcon) {
  auto no_page = build_app_config(window_icon_assets(), window_icon_assets());
  ASSERT_FALSE(no_page.ok());
  EXPECT_EQ(no_page.error(), "the page /launcher.html is missing from the embedded assets");
  auto no_icon = build_app_config(fixture_page_assets(), fixture_page_assets());
  ASSERT_FALSE(no_icon.ok());
  EXPECT_EQ(no_icon.error(), "the window icon /32x32.png is missing from the embedded assets");
}

TEST(AppContext, IsBuiltOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack_size = 0;
  auto ran = run_on_thread_with_stack(kContextStackBytes, [&] {
    pthread_attr_t attributes;
    // Asked from inside the new thread, because the attributes wanted are those of the running
    // thread.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_GE(stack_size, 8u * 1024 * 1024);
}

TEST(AppContextDeathTest, AFailedBuildEndsTheProgramWith101AfterOneLine) {
  // The exit happens in a child process. The anchors make the pattern cover its whole error
  // output, so a second line would fail the test.
  EXPECT_EXIT(build_app_context(window_icon_assets(), window_icon_assets()),
              testing::ExitedWithCode(101),
              "^the generated application context failed during creation: the page "
              "/launcher.html is missing from the embedded assets\n$");
}

}  // namespace
}  // namespace launcher
