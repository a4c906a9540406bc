/*
 * Converts paths to and from UTF-8, redirects the temporary folder and runs the helper programs
 * for the Windows tests. Helpers are looked up beside the running test executable, so they have to
 * be built into its folder. The redirection changes the environment of the whole process until its
 * object is destroyed.
 */
#include "windows_test_support.hpp"

#include <windows.h>

#include <stdexcept>

#include "platform/executable_path.hpp"
#include "platform/wide_text_win32.hpp"

namespace windows_testing {

namespace fs = std::filesystem;

std::string utf8(const fs::path& path) { return launcher::narrow_to_utf8(path.wstring()); }

fs::path utf8_path(const std::string& text) { return launcher::widen_utf8(text); }

TemporaryFolderAt::TemporaryFolderAt(const fs::path& folder) {
  std::wstring value(32768, L'\0');
  const DWORD size =
      GetEnvironmentVariableW(L"TMP", value.data(), static_cast<DWORD>(value.size()));
  // An unset TMP gives size 0 and leaves saved_ empty, which makes the destructor remove the
  // variable again.
  if (size > 0) saved_ = value.substr(0, size);
  SetEnvironmentVariableW(L"TMP", folder.c_str());
}

TemporaryFolderAt::~TemporaryFolderAt() {
  SetEnvironmentVariableW(L"TMP", saved_ ? saved_->c_str() : nullptr);
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(folder))
    names.insert(utf8(item.path().filename()));
  return names;
}

fs::path helper_program(const std::string& name) {
  auto self = launcher::current_executable_path();
  if (!self) throw std::runtime_error(self.error());
  return self->parent_path() / name;
}

int run_helper(const std::string& name, const std::vector<std::string>& args) {
  std::wstring line = L"\"" + helper_program(name).wstring() + L"\"";
  for (const std::string& arg : args) line += L" \"" + utf8_path(arg).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  // The exit code is final only once the process has ended.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace windows_testing
