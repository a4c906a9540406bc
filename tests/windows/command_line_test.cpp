// The updater's command line on Windows: arguments reach it whole whatever their characters,
// also those that no ANSI code page holds, though its main() takes narrow text.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process_start.hpp"
#include "windows_test_support.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace windows_testing;

TEST(WindowsUpdaterCommandLine, ArgumentsOutsideTheAnsiCodePageArriveWhole) {
  TempFolder temp;
  const fs::path out = temp.path() / "args.txt";
  const std::vector<std::string> args = {utf8(out), "--install-dir",
                                         "C:\\Grey Hollows \xD0\x96 \xE2\x9C\x93 \xF0\x9F\x98\x80",
                                         "Ren\xC3\xA9", "\xE4\xB8\xAD\xE6\x96\x87"};
  const fs::path program = helper_program("updater_args.exe");
  ASSERT_TRUE(launcher::start_process(program, args, std::nullopt));

  std::string expected = "[" + utf8(program) + "]\n";
  for (const std::string& arg : args) expected += "[" + arg + "]\n";
  EXPECT_TRUE(wait_until([&] { return read_file(out) == expected; })) << read_file(out);
}

}  // namespace
}  // namespace updater
