// Started by the install lock test with the lock passed on, as the launcher starts the updater:
// takes the lock over for the install folder named by its first argument, writes "held" or "none"
// to the file named by its second, and keeps it until the file named by its third exists (at most
// two minutes, should a test fail before letting go).
#include <windows.h>

#include <fstream>
#include <optional>

#include "updater/install_lock.hpp"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  std::optional<launcher::InstallLock> lock = launcher::InstallLock::passed_on(argv[1]);
  std::ofstream(argv[2]) << (lock ? "held" : "none");
  const ULONGLONG give_up = GetTickCount64() + 120'000;
  while (GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < give_up) {
    Sleep(10);
  }
  return 0;
}
