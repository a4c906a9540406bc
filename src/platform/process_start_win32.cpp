#include "platform/process_start_win32.hpp"

#include <windows.h>

#include <system_error>

#include "platform/process_start.hpp"
#include "platform/wide_text_win32.hpp"

namespace launcher {
namespace {

std::string last_error_text() {
  return std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
}

// Appends one argument so that the C runtime's command-line splitting gives it back unchanged.
// Only arguments that need it are quoted: programs that read their raw command line (the game
// client) see plain arguments as they are.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Backslashes before a quotation mark are doubled, and the mark itself escaped.
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  // Backslashes before the closing mark are doubled so that they do not escape it.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

Result<ProcessId> start_process_with_command_line(
    const std::filesystem::path& program, std::wstring command_line,
    const std::optional<std::filesystem::path>& working_dir) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const std::wstring folder = working_dir ? working_dir->wstring() : std::wstring();
  // The program is named by its path so that Windows never searches for it (its own folder
  // first, where a planted copy of a system program would win).
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      working_dir ? folder.c_str() : nullptr, &startup, &process)) {
    return fail(last_error_text());
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<ProcessId>(process.dwProcessId);
}

Result<ProcessId> start_process(const std::filesystem::path& program,
                                const std::vector<std::string>& args,
                                const std::optional<std::filesystem::path>& working_dir) {
  // Pinned to the caller's working folder before the new process gets its own.
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::absolute(program, error);
  if (error) return fail(error.message());
  std::wstring command_line;
  append_quoted(command_line, resolved.wstring());
  for (const std::string& arg : args) append_quoted(command_line, widen_utf8(arg));
  return start_process_with_command_line(resolved, std::move(command_line), working_dir);
}

}  // namespace launcher
