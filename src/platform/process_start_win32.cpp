#include "platform/process_start_win32.hpp"

#include <windows.h>

#include <cwchar>
#include <string_view>
#include <system_error>
#include <vector>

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

// This process's environment block with `name`=`value` in place of any variable of that name
// (compared without regard to letter case, as Windows does).
std::wstring environment_with(const std::wstring& name, const std::wstring& value) {
  std::wstring block;
  if (wchar_t* strings = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring_view text(entry);
      const bool same_name = text.size() > name.size() && text[name.size()] == L'=' &&
                             _wcsnicmp(entry, name.c_str(), name.size()) == 0;
      if (!same_name) block.append(text).push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
  }
  block.append(name).append(L"=").append(value).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// A copy of a handle that a started process may inherit; closed with the object.
class InheritableCopy {
 public:
  explicit InheritableCopy(HANDLE original) {
    if (!DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &handle_, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
      handle_ = nullptr;
    }
  }
  ~InheritableCopy() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  InheritableCopy(const InheritableCopy&) = delete;
  InheritableCopy& operator=(const InheritableCopy&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// The attribute that lets a started process inherit `handle` and no other.
class HandleList {
 public:
  explicit HandleList(HANDLE* handle) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    ready_ = InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
             UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handle,
                                       sizeof(HANDLE), nullptr, nullptr);
  }
  ~HandleList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;
  bool ready() const { return ready_; }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ready_ = false;
};

}  // namespace

Result<ProcessId> start_process_with_command_line(
    const std::filesystem::path& program, std::wstring command_line,
    const std::optional<std::filesystem::path>& working_dir,
    const std::optional<PassedHandle>& passed) {
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const std::wstring folder = working_dir ? working_dir->wstring() : std::wstring();
  DWORD flags = 0;
  std::optional<InheritableCopy> copy;
  std::optional<HandleList> handles;
  std::wstring environment;
  HANDLE inherited = nullptr;  // the list points at it until deleted
  if (passed) {
    copy.emplace(reinterpret_cast<HANDLE>(passed->handle));
    if (copy->get() == nullptr) return fail(last_error_text());
    inherited = copy->get();
    handles.emplace(&inherited);
    if (!handles->ready()) return fail(last_error_text());
    startup.lpAttributeList = handles->get();
    // The new process finds the copy under the same number.
    environment = environment_with(widen_utf8(passed->variable),
                                   std::to_wstring(reinterpret_cast<std::intptr_t>(inherited)));
    flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
  }
  // The program is named by its path so that Windows never searches for it (its own folder
  // first, where a planted copy of a system program would win).
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, passed.has_value(),
                      flags, passed ? environment.data() : nullptr,
                      working_dir ? folder.c_str() : nullptr, &startup.StartupInfo, &process)) {
    return fail(last_error_text());
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<ProcessId>(process.dwProcessId);
}

Result<ProcessId> start_process(const std::filesystem::path& program,
                                const std::vector<std::string>& args,
                                const std::optional<std::filesystem::path>& working_dir,
                                const std::optional<PassedHandle>& passed) {
  // Pinned to the caller's working folder before the new process gets its own.
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::absolute(program, error);
  if (error) return fail(error.message());
  std::wstring command_line;
  append_quoted(command_line, resolved.wstring());
  for (const std::string& arg : args) append_quoted(command_line, widen_utf8(arg));
  return start_process_with_command_line(resolved, std::move(command_line), working_dir, passed);
}

}  // namespace launcher
