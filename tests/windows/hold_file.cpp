// Started by the updater tests: keeps the file named by its first argument open for the number
// of milliseconds in its second, sharing it for reading only (as Windows does with a running
// program's file) or, with a third argument "share-write", for reading and writing; never for
// deletion or renaming. "{file}.held" exists exactly while it holds it.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && argc != 4) return 2;
  const DWORD sharing = argc == 4 && std::wstring(argv[3]) == L"share-write"
                            ? FILE_SHARE_READ | FILE_SHARE_WRITE
                            : FILE_SHARE_READ;
  HANDLE file = CreateFileW(argv[1], GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const std::wstring marker = std::wstring(argv[1]) + L".held";
  HANDLE created = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created != INVALID_HANDLE_VALUE) CloseHandle(created);
  Sleep(static_cast<DWORD>(std::stoul(argv[2])));
  CloseHandle(file);
  DeleteFileW(marker.c_str());
  return 0;
}
