// Started by the process-start tests: writes what it received to the file named by its first
// argument, in UTF-8, one item a line: its process id, working folder, executable path and whole
// command line as Windows handed it over, then every further argument in brackets as the C
// runtime split it, and "end" last.
#include <windows.h>

#include <fstream>
#include <string>

#include "platform/executable_path.hpp"
#include "platform/wide_text_win32.hpp"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  using launcher::narrow_to_utf8;
  std::wstring folder(MAX_PATH * 4, L'\0');
  folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  auto executable = launcher::current_executable_path();

  std::string text = "pid=" + std::to_string(GetCurrentProcessId()) + "\n";
  text += "cwd=" + narrow_to_utf8(folder) + "\n";
  text += "exe=" + (executable ? narrow_to_utf8(executable->wstring()) : executable.error()) + "\n";
  text += "line=" + narrow_to_utf8(GetCommandLineW()) + "\n";
  for (int i = 2; i < argc; ++i) text += "[" + narrow_to_utf8(argv[i]) + "]\n";
  text += "end\n";
  std::ofstream(argv[1], std::ios::binary) << text;
  return 0;
}
