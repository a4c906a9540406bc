// What earlier updater runs left behind, on Windows: only the extraction folders and half-written
// files of runs that have ended, and only plain files and folders of this account, are removed.
#include "updater/leftovers.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "windows_test_support.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace windows_testing;

// The stand-in run to its end; its handle is held, so that no other process gets its id.
class EndedProcess {
 public:
  explicit EndedProcess(const fs::path& folder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring command = L"\"" + helper_program("stand_in.exe").wstring() + L"\"";
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                       &startup, &process_)) {
      WaitForSingleObject(process_.hProcess, INFINITE);
      CloseHandle(process_.hThread);
    }
  }
  ~EndedProcess() {
    if (process_.hProcess != nullptr) CloseHandle(process_.hProcess);
  }
  EndedProcess(const EndedProcess&) = delete;
  EndedProcess& operator=(const EndedProcess&) = delete;
  DWORD id() const { return process_.dwProcessId; }

 private:
  PROCESS_INFORMATION process_{};
};

TEST(WindowsLeftovers, OnlyTheFilesAndFoldersOfEndedRunsAreRemoved) {
  TempFolder temp;
  const fs::path tmp = temp.path() / "tmp";
  const fs::path install = temp.path() / "install";
  fs::create_directories(install / "data");
  EndedProcess ended(temp.path());
  ASSERT_NE(ended.id(), 0u);
  const std::string dead = std::to_string(ended.id());
  const std::string alive = std::to_string(GetCurrentProcessId());
  write_file(tmp / ("launcher-update-extract-" + dead) / "launcher.exe", "extracted");
  write_file(install / "data" / ("readme.txt.update-" + dead), "half written");
  // Kept: a running process's, a folder where a file is made, names the updater never gives,
  // another program's file beside no entry of the package.
  fs::create_directories(tmp / ("launcher-update-extract-" + alive));
  write_file(install / ("launcher.exe.update-" + alive), "being written");
  fs::create_directories(install / ("folder.txt.update-" + dead));
  write_file(tmp / ("launcher-update-extract-" + dead + "x") / "file.txt", "not ours");
  write_file(install / ("notes.txt.update-" + dead), "another program's");

  remove_leftovers(tmp, install);
  remove_successors_left(install, {{"launcher.exe"}, {"folder.txt"}, {"data/readme.txt"}});
  EXPECT_EQ(names_in(tmp), (std::set<std::string>{"launcher-update-extract-" + alive,
                                                  "launcher-update-extract-" + dead + "x"}));
  EXPECT_EQ(names_in(install / "data"), std::set<std::string>{});
  EXPECT_EQ(names_in(install),
            (std::set<std::string>{"data", "folder.txt.update-" + dead,
                                   "launcher.exe.update-" + alive, "notes.txt.update-" + dead}));
}

}  // namespace
}  // namespace updater
