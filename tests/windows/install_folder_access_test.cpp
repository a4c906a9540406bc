// Whether this account can replace the launcher's files, asked on Windows before an update is
// downloaded: a folder it can write to passes and keeps no trace of the asking; a read-only
// program file, or a folder that is not there, is refused with the cause.
#include "updater/install_folder_access.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "windows_test_support.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace windows_testing;

struct AccessCase {
  const char* label;
  // Changes the install folder, which holds "launcher.exe" and "updater.exe".
  void (*prepare)(const fs::path& install);
  bool replaceable;
  // When refused: the text, "{install}" standing for the folder; empty for the system's own text.
  std::string refusal;
};

class WindowsInstallFolderAccess : public ::testing::TestWithParam<AccessCase> {};

void make_read_only(const fs::path& file) {
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY)) << utf8(file);
}

TEST_P(WindowsInstallFolderAccess, AnswersWhetherTheProgramsCanBeReplaced) {
  const AccessCase& c = GetParam();
  TempFolder temp;
  const fs::path install = temp.path() / utf8_path("Grey Hollows \xE2\x9C\x93");
  const fs::path launcher = install / "launcher.exe";
  const fs::path updater = install / "updater.exe";
  fs::create_directories(install);
  write_file(launcher, "the launcher");
  write_file(updater, "the updater");
  c.prepare(install);
  const bool folder_there = fs::exists(install);
  const auto names_before = folder_there ? names_in(install) : std::set<std::string>{};

  auto checked = check_files_replaceable(install, {launcher, updater});
  if (c.replaceable) {
    EXPECT_TRUE(checked) << checked.error();
  } else if (c.refusal.empty()) {
    ASSERT_FALSE(checked);
    EXPECT_FALSE(checked.error().empty());
  } else {
    ASSERT_FALSE(checked);
    std::string refusal = c.refusal;
    refusal.replace(refusal.find("{install}"), 9, utf8(install));
    EXPECT_EQ(checked.error(), refusal);
  }
  if (folder_there) {
    EXPECT_EQ(names_in(install), names_before);
  }
  // The temporary folder goes at the end of the test, read-only files included.
  for (const fs::path& file : {launcher, updater}) {
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, WindowsInstallFolderAccess,
    ::testing::Values(
        AccessCase{"writable_folder", [](const fs::path&) {}, true, ""},
        AccessCase{"updater_missing",
                   [](const fs::path& install) { fs::remove(install / "updater.exe"); }, true, ""},
        AccessCase{"read_only_launcher",
                   [](const fs::path& install) { make_read_only(install / "launcher.exe"); }, false,
                   "{install}\\launcher.exe is read-only"},
        AccessCase{"read_only_updater",
                   [](const fs::path& install) { make_read_only(install / "updater.exe"); }, false,
                   "{install}\\updater.exe is read-only"},
        AccessCase{"folder_gone", [](const fs::path& install) { fs::remove_all(install); }, false,
                   ""}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace launcher
