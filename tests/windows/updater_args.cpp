// Started by the updater tests: reads its command line the way the updater program does (a narrow
// main handing argc and argv to updater::command_line) and writes what it got to the file named
// by its second argument, in UTF-8, one argument in brackets a line.
#include <fstream>
#include <string>

#include "updater/system.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args = updater::command_line(argc, argv);
  if (args.size() < 2) return 2;
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]\n";
  std::ofstream(updater::path_from_text(args[1]), std::ios::binary) << text;
  return 0;
}
