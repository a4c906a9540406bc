// The program's own path, the user's folders, environment variables and the start-up thread,
// each against what Windows itself reports.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <thread>

#include "../support/recording_app.hpp"
#include "auth/session_store_names.hpp"
#include "config/environment.hpp"
#include "platform/executable_path.hpp"
#include "platform/module_path_win32.hpp"
#include "platform/user_config_dir.hpp"
#include "platform/wide_text_win32.hpp"
#include "shell/context_thread.hpp"
#include "windows_test_support.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

std::wstring environment_wide(const wchar_t* name) {
  std::wstring value(32768, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
  return value;
}

TEST(WindowsSystemPaths, TheExecutablePathIsTheRunningProgramsFile) {
  auto path = current_executable_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(path->is_absolute());
  EXPECT_TRUE(fs::is_regular_file(*path));
  EXPECT_EQ(path->filename(), fs::path(L"windows_platform_test.exe"));
}

// Around the length where a path no longer fits MAX_PATH characters with its terminating null.
// Programs cannot start from such paths, but libraries load from them.
TEST(WindowsSystemPaths, AModulesPathIsReportedWholeWhateverItsLength) {
  windows_testing::TempFolder temp;
  const std::wstring file = L"\\probe_module.dll";
  for (std::size_t length : {MAX_PATH - 1, MAX_PATH, MAX_PATH + 1, 2 * MAX_PATH}) {
    SCOPED_TRACE(length);
    // Folders of at most 200 characters, as Windows allows no name over 255.
    fs::path folder = temp.path() / std::to_wstring(length);
    for (char name = 'a'; folder.wstring().size() + file.size() < length; ++name) {
      const std::size_t left = length - folder.wstring().size() - file.size();
      const std::size_t step = left <= 201 ? left : 200;  // never leaves a step of one
      folder /= std::string(1, name) + std::string(step - 2, 'x');
    }
    const fs::path library = folder.wstring() + file;
    ASSERT_EQ(library.wstring().size(), length);
    fs::create_directories(folder);
    fs::copy_file(windows_testing::helper_program("probe_module.dll"), library);

    HMODULE module = LoadLibraryW(library.c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    auto path = module_file_path(module);
    FreeLibrary(module);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, library);
  }
}

TEST(WindowsSystemPaths, TheUserConfigFolderIsTheRoamingApplicationDataFolder) {
  auto folder = user_config_dir();
  ASSERT_TRUE(folder);
  EXPECT_TRUE(fs::is_directory(*folder));
  // Windows names the same folder in the variable APPDATA of every user session.
  EXPECT_EQ(*folder, fs::path(environment_wide(L"APPDATA")));

  testing::RecordingApp app;
  EXPECT_EQ(persistent_cookie_path(app),
            *folder / "com.greyhollows.launcher" / "auth-cookies.json");
}

TEST(WindowsSystemPaths, EnvironmentValuesAreReadAsUtf8) {
  struct Case {
    const char* name;
    const wchar_t* value;  // null: not set
    std::optional<std::string> expected;
  };
  const wchar_t lone_surrogate[] = {L'a', 0xD800, L'b', 0};
  const Case cases[] = {
      {"GH_TEST_PLAIN", L"https://example.test/api", "https://example.test/api"},
      {"GH_TEST_NON_ASCII", L"C:\\Ren\u00e9\\\u2713", "C:\\Ren\xC3\xA9\\\xE2\x9C\x93"},
      {"GH_TEST_UNSET", nullptr, std::nullopt},
      {"GH_TEST_EMPTY", L"", ""},
      {"GH_TEST_NOT_UNICODE", lone_surrogate, std::nullopt},
  };
  for (const Case& c : cases) {
    SetEnvironmentVariableW(widen_utf8(c.name).c_str(), c.value);
  }
  // Read twice and in both orders: an earlier lookup of an unset variable must not make an
  // empty one read as unset.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) EXPECT_EQ(environment_text(c.name), c.expected) << c.name;
    SetEnvironmentVariableW(L"GH_TEST_UNSET", nullptr);
    EXPECT_EQ(environment_text("GH_TEST_UNSET"), std::nullopt);
    EXPECT_EQ(environment_text("GH_TEST_EMPTY"), std::optional<std::string>(""));
  }
  for (const Case& c : cases) SetEnvironmentVariableW(widen_utf8(c.name).c_str(), nullptr);
}

TEST(WindowsSystemPaths, StartUpWorkRunsOnItsOwnThreadWithTheRequestedStack) {
  std::thread::id worker;
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  auto ran = run_on_thread_with_stack(kContextStackBytes, [&] {
    worker = std::this_thread::get_id();
    GetCurrentThreadStackLimits(&low, &high);
  });
  ASSERT_TRUE(ran) << ran.error();
  // The caller has waited for the work: its results are in place.
  EXPECT_NE(worker, std::thread::id());
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_GE(high - low, kContextStackBytes);
}

}  // namespace
}  // namespace launcher
