// The finalizing copy on Windows: the updater's file is replaced once no process holds it, and
// the clean-up script, run by the system's command interpreter, waits, deletes the copy and
// then itself, whatever characters the install folder's path holds.
#include "updater/cleanup_script.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <set>

#include "platform/process_start.hpp"
#include "updater/finalize.hpp"
#include "windows_test_support.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace windows_testing;

TEST(WindowsCleanupScript, NamesTheCopyFromItsOwnFolderAndOtherwiseByItsWholePath) {
  TempFolder temp;
  const fs::path folder = temp.path() / "install 100%";
  fs::create_directories(folder);
  fs::create_directories(temp.path() / "other");
  struct Case {
    const char* name;
    fs::path self;
    std::string line3;
  };
  const Case cases[] = {
      {"copy in the script's folder", folder / "updater.swap.exe", "\"updater.swap.exe\""},
      {"copy elsewhere", temp.path() / "other" / "50%.exe",
       "\"" + utf8(temp.path() / "other") + "\\50%%.exe\""},
  };
  // The pause's program by its whole path, whatever the search path.
  wchar_t system_folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system_folder, MAX_PATH);
  ASSERT_GT(length, 0u);
  const std::string ping =
      "\"" + utf8(fs::path(std::wstring(system_folder, length)) / "ping.exe") + "\"";
  for (const Case& c : cases) {
    auto text = cleanup_script_text(c.self, folder);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "@echo off\r\n" + ping +
                         " 127.0.0.1 -n 3 >nul\r\n"
                         "del /F /Q " +
                         c.line3 +
                         " >nul 2>&1\r\n"
                         "del /F /Q \"%~nx0\" >nul 2>&1\r\n")
        << c.name;
  }
}

TEST(WindowsFinalize, ReplacesTheUpdaterOnceFreeStartsTheLauncherAndTheScriptRemovesTheCopy) {
  TempFolder temp;
  // No quotation mark: Windows allows none in a file name.
  const fs::path install =
      temp.path() / utf8_path("Grey Hollows %PATH% & ^ 'q' (x) 100% !x! \xC3\xA9");
  const FinalizeInputs inputs{
      install / "updater.new",  install / "updater.exe",      install,
      install / "launcher.exe", install / "updater.swap.exe", install / "updater.log"};
  fs::create_directories(install);
  write_file(inputs.staged_updater, "new updater");
  write_file(inputs.updater_target, "old updater");
  fs::copy_file(helper_program("stand_in.exe"), inputs.launcher);
  fs::copy_file(helper_program("stand_in.exe"), inputs.own_executable);
  // Programs planted under the interpreter's and the pause's names where a search would look
  // first: the finalizing copy's own folder and working folder, both the install folder.
  fs::copy_file(helper_program("stand_in.exe"), install / "cmd.exe");
  fs::copy_file(helper_program("stand_in.exe"), install / "ping.exe");

  // The old updater still holds its file: the attempt fails and touches nothing.
  const fs::path held = utf8_path(utf8(inputs.updater_target) + ".held");
  const fs::path updater_ends = temp.path() / "updater-ends";
  ASSERT_TRUE(launcher::start_process(helper_program("hold_file.exe"),
                                      {utf8(inputs.updater_target), utf8(updater_ends)},
                                      std::nullopt));
  ASSERT_TRUE(wait_until([&] { return fs::exists(held); }));
  FinalizeState state;
  auto refused = finalize_attempt(inputs, state);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Failed to remove existing updater " +
                                          utf8(inputs.updater_target) + ": "))
      << refused.error();
  EXPECT_EQ(read_file(inputs.staged_updater), "new updater");
  write_file(updater_ends, "");
  ASSERT_TRUE(wait_until([&] { return !fs::exists(held); }));

  // Once it is free the attempt goes through, while the finalizing copy itself still runs; it
  // ends right after, well within the script's pause before it deletes the copy.
  const fs::path copy_ends = temp.path() / "copy-ends";
  ASSERT_TRUE(
      launcher::start_process(inputs.own_executable, {"--hold-until", utf8(copy_ends)}, install));
  ASSERT_TRUE(wait_until([&] { return fs::exists(install / "updater.swap.exe-starts.txt"); }));
  const fs::path previous = fs::current_path();
  fs::current_path(install);
  auto finalized = finalize_attempt(inputs, state);
  fs::current_path(previous);
  ASSERT_TRUE(finalized) << finalized.error();
  // The script pauses before it deletes the copy, then deletes itself.
  EXPECT_TRUE(fs::exists(inputs.own_executable));
  EXPECT_TRUE(fs::exists(install / "cleanup_updater_swap.cmd"));
  write_file(copy_ends, "");
  EXPECT_EQ(read_file(inputs.updater_target), "new updater");
  EXPECT_TRUE(wait_until([&] { return fs::exists(install / "launcher.exe-starts.txt"); }));
  EXPECT_EQ(read_lines(install / "launcher.exe-starts.txt"),
            std::vector<std::string>{"start args=0"});
  EXPECT_TRUE(wait_until([&] {
    return !fs::exists(inputs.own_executable) && !fs::exists(install / "cleanup_updater_swap.cmd");
  }));
  EXPECT_EQ(names_in(install),
            (std::set<std::string>{"cmd.exe", "launcher.exe", "launcher.exe-starts.txt", "ping.exe",
                                   "updater.exe", "updater.log", "updater.swap.exe-starts.txt"}));
}

// A running program's file cannot be deleted but can be renamed; moving the old updater aside
// instead of waiting for it to end would swap its file while it still runs.
TEST(WindowsFinalize, WhileTheOldUpdaterRunsTheAttemptFailsAndChangesNothing) {
  TempFolder temp;
  const fs::path install = temp.path() / "install";
  const FinalizeInputs inputs{
      install / "updater.new",  install / "updater.exe",      install,
      install / "launcher.exe", install / "updater.swap.exe", install / "updater.log"};
  fs::create_directories(install);
  write_file(inputs.staged_updater, "new updater");
  fs::copy_file(helper_program("stand_in.exe"), inputs.updater_target);
  fs::copy_file(helper_program("stand_in.exe"), inputs.launcher);
  const std::string old_bytes = read_file(inputs.updater_target);

  // Started suspended, it holds its file as a running program does and never ends on its own.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION old_updater{};
  std::wstring command_line = L"\"" + inputs.updater_target.wstring() + L"\"";
  ASSERT_TRUE(CreateProcessW(inputs.updater_target.c_str(), command_line.data(), nullptr, nullptr,
                             FALSE, CREATE_SUSPENDED, nullptr, install.c_str(), &startup,
                             &old_updater))
      << GetLastError();
  FinalizeState state;
  auto refused = finalize_attempt(inputs, state);
  TerminateProcess(old_updater.hProcess, 0);
  WaitForSingleObject(old_updater.hProcess, INFINITE);
  CloseHandle(old_updater.hThread);
  CloseHandle(old_updater.hProcess);

  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Failed to remove existing updater " +
                                          utf8(inputs.updater_target) + ": "))
      << refused.error();
  EXPECT_EQ(read_file(inputs.updater_target), old_bytes);
  EXPECT_EQ(read_file(inputs.staged_updater), "new updater");
  EXPECT_EQ(names_in(install),
            (std::set<std::string>{"launcher.exe", "updater.exe", "updater.new"}));
}

TEST(WindowsCleanupScript, AScriptNamedRelativeToTheCallersFolderStillRunsAndRemovesItself) {
  TempFolder temp;
  const fs::path folder = temp.path() / "install dir";
  write_file(folder / "updater.swap.exe", "finalizing copy");
  auto text = cleanup_script_text(folder / "updater.swap.exe", folder);
  ASSERT_TRUE(text) << text.error();
  write_file(folder / "cleanup_updater_swap.cmd", *text);
  const fs::path previous = fs::current_path();
  fs::current_path(temp.path());
  auto started = start_cleanup_script(fs::path("install dir") / "cleanup_updater_swap.cmd");
  fs::current_path(previous);
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(wait_until([&] { return fs::is_empty(folder); }));
}

}  // namespace
}  // namespace updater
