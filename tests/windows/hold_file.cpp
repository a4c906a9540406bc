// Started by the updater tests: keeps the file named by its first argument open until the file
// named by its second exists (at most two minutes, should a test fail before letting go),
// sharing it for reading only (as Windows does with a running program's file) or, with a third
// argument "share-write", for reading and writing; never for deletion or renaming.
// "{file}.held" exists exactly while it holds it.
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
  const ULONGLONG give_up = GetTickCount64() + 120'000;
  while (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < give_up) {
    Sleep(10);
  }
  CloseHandle(file);
  DeleteFileW(marker.c_str());
  return 0;
}
