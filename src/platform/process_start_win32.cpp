#include <windows.h>

#include <system_error>

#include "platform/process_start.hpp"

namespace launcher {
namespace {

std::string last_error_text() {
  return std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
}

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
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

Result<ProcessId> start_process(const std::filesystem::path& program,
                                const std::vector<std::string>& args,
                                const std::optional<std::filesystem::path>& working_dir) {
  // A bare name ("cmd") is left to the system's search; any other relative path is pinned to the
  // caller's working folder.
  std::filesystem::path resolved = program;
  if (program.is_relative() && program.has_parent_path()) {
    std::error_code error;
    resolved = std::filesystem::absolute(program, error);
    if (error) return fail(error.message());
  }
  std::wstring command_line;
  append_quoted(command_line, resolved.wstring());
  for (const std::string& arg : args) append_quoted(command_line, widen(arg));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring folder = working_dir ? working_dir->wstring() : std::wstring();
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      working_dir ? folder.c_str() : nullptr, &startup, &process)) {
    return fail(last_error_text());
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<ProcessId>(process.dwProcessId);
}

}  // namespace launcher
