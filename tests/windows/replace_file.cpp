// Started by the updater tests: tries once to put the text "replaced" under the file named by
// its second argument, the way its first argument names: "write" opens the file itself for
// writing, "rename" writes "{file}.replacement" and renames it over the file. Exits 0 when the
// file was replaced, 1 when the system refused, 2 on a wrong command line.
#include <windows.h>

#include <string>

namespace {

bool write_text(const std::wstring& file, DWORD disposition) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const char text[] = "replaced";
  DWORD written = 0;
  const bool done = WriteFile(handle, text, sizeof text - 1, &written, nullptr) &&
                    SetEndOfFile(handle) && written == sizeof text - 1;
  CloseHandle(handle);
  return done;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const std::wstring how = argv[1];
  const std::wstring file = argv[2];
  if (how == L"write") return write_text(file, OPEN_EXISTING) ? 0 : 1;
  if (how != L"rename") return 2;
  const std::wstring replacement = file + L".replacement";
  if (!write_text(replacement, CREATE_ALWAYS)) return 1;
  if (MoveFileExW(replacement.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  DeleteFileW(replacement.c_str());
  return 1;
}
