#include <windows.h>

#include <system_error>
#include <vector>

#include "platform/process_start_win32.hpp"
#include "updater/cleanup_script.hpp"
#include "updater/system.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;

// Inside quotation marks a batch file takes every character of a file name literally except
// "%", which it expands even there; "%%" stands for one.
std::string batch_quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// The interpreter reads a batch file in the console's code page, not as UTF-8, and some builds
// expand "%" once more inside "%~f0". So the script names its files relative to its working
// folder, which is its own folder, whenever it can: such names hold no characters of the
// folder's path.
std::string name_from_script_folder(const fs::path& file, const fs::path& folder) {
  std::error_code error;
  if (fs::equivalent(file.parent_path(), folder, error)) return path_text(file.filename());
  return path_text(file);
}

// After "/C" the interpreter drops the first and the last quotation mark and runs the rest, in
// which quotation marks keep blanks, "&", "^" and brackets literal. Only "%" still counts inside
// them: an empty pair of quotation marks after each "%" keeps "%name%" from reading as a
// variable.
std::wstring interpreter_arguments(const fs::path& script) {
  std::wstring quoted = L"\"";
  for (wchar_t c : script.wstring()) {
    quoted += c;
    if (c == L'%') quoted += L"\"\"";
  }
  quoted += L'"';
  return L"/C \"" + quoted + L"\"";
}

// A program of the system folder by its whole path: a search would look in the working folder
// first, and then only along a search path that the caller may have emptied.
launcher::Result<fs::path> system_program(const wchar_t* name) {
  std::vector<wchar_t> folder(MAX_PATH);
  for (;;) {
    const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0) {
      return launcher::fail(
          std::error_code(static_cast<int>(GetLastError()), std::system_category()).message());
    }
    if (length < folder.size()) return fs::path(std::wstring(folder.data(), length)) / name;
    folder.resize(length);
  }
}

}  // namespace

launcher::Result<std::string> cleanup_script_text(const fs::path& self, const fs::path& folder) {
  // The system folder's path is plain ASCII on any usual install; were it not, the pause would be
  // lost, the deletion of the still running copy would fail, and the next run would remove it.
  auto ping = system_program(L"ping.exe");
  if (!ping) return std::move(ping).take_error();
  return "@echo off\r\n" + batch_quoted(path_text(*ping)) +
         " 127.0.0.1 -n 3 >nul\r\n"
         "del /F /Q " +
         batch_quoted(name_from_script_folder(self, folder)) +
         " >nul 2>&1\r\n"
         "del /F /Q \"%~nx0\" >nul 2>&1\r\n";
}

launcher::Result<launcher::ProcessId> start_cleanup_script(const fs::path& script) {
  // The interpreter runs in the script's folder, where a relative name would no longer hold.
  std::error_code error;
  const fs::path full = fs::absolute(script, error);
  if (error) return launcher::fail(error.message());
  auto interpreter = system_program(L"cmd.exe");
  if (!interpreter) return std::move(interpreter).take_error();
  const std::wstring command_line =
      L"\"" + interpreter->wstring() + L"\" " + interpreter_arguments(full);
  return launcher::start_process_with_command_line(*interpreter, command_line, full.parent_path());
}

}  // namespace updater
