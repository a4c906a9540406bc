// Process start under Windows: every argument reaches a C-runtime program unchanged, whatever
// its blanks, quotation marks and backslashes, and the program path and working folder may hold
// any character.
#include "platform/process_start.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "windows_test_support.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using windows_testing::helper_program;
using windows_testing::read_file;
using windows_testing::TempFolder;
using windows_testing::utf8;
using windows_testing::utf8_path;
using windows_testing::wait_until;

// What print_args.exe wrote, once it has written all of it.
std::string output_of(const fs::path& file) {
  std::string text;
  // The child runs on its own and may still be writing, so the file is read again until its
  // closing line is there. The answer of the wait is not looked at: the text read last goes back
  // either way, and the callers' checks print it when it is incomplete.
  wait_until([&] {
    text = read_file(file);
    return text.ends_with("end\n");
  });
  return text;
}

TEST(WindowsProcessStart, EveryArgumentArrivesAsItWasGiven) {
  struct Case {
    const char* name;
    std::string arg;
  };
  // The C runtime takes backslashes literally except in front of a quotation mark, where each pair
  // stands for one backslash and an odd one left over makes the mark literal. So a\"b has to
  // travel as a\\\"b, and a quoted argument's trailing backslash has to be doubled, or it would
  // swallow the closing mark.
  const Case cases[] = {
      {"plain", "plain"},
      {"blanks", "a b  c"},
      {"tab", "a\tb"},
      {"empty", ""},
      {"a quotation mark inside", "say \"hi\""},
      {"only a quotation mark", "\""},
      {"backslashes inside", "C:\\dir\\file"},
      {"backslash before a quotation mark", "a\\\"b"},
      {"two backslashes before a quotation mark", "a\\\\\"b"},
      {"trailing backslash with a blank", "C:\\dir with blank\\"},
      {"trailing backslashes without a blank", "C:\\dir\\\\"},
      {"network share", "\\\\server\\share name"},
      {"shell characters", "&|<>^%PATH%!x!"},
      {"option form", "/account:Ren\xC3\xA9 Sm\xC3\xAEth"},
      {"non-ASCII", "\xE2\x9C\x93 \xD0\x96 \xF0\x9F\x98\x80"},
  };
  TempFolder temp;
  const fs::path out = temp.path() / "out.txt";
  // The helper takes the path of its output file first and does not list it among the bracketed
  // lines, so expected_args starts with the first case.
  std::vector<std::string> args = {utf8(out)};
  std::string expected_args;
  for (const Case& c : cases) {
    args.push_back(c.arg);
    expected_args += "[" + c.arg + "]\n";
  }
  auto started = start_process(helper_program("print_args.exe"), args, std::nullopt);
  ASSERT_TRUE(started) << started.error();

  const std::string text = output_of(out);
  // The lines before the first bracket (process id, folder, paths, raw command line) are skipped.
  // Comparing all the rest at once also catches an argument that was split, dropped or added.
  const std::size_t first_arg = text.find("\n[");
  ASSERT_NE(first_arg, std::string::npos) << text;
  EXPECT_EQ(text.substr(first_arg + 1), expected_args + "end\n");
  // The value of a successful start is the child's process id, held here against the one the child
  // reports itself.
  EXPECT_TRUE(text.starts_with("pid=" + std::to_string(*started) + "\n")) << text;
}

TEST(WindowsProcessStart, RunsAProgramWhosePathHasBlanksAndNonAsciiInItsWorkingFolder) {
  TempFolder temp;
  const fs::path folder = temp.path() / utf8_path("dir with blanks \xC3\xA9 \xF0\x9F\x98\x80");
  // Besides non-ASCII text, the name holds characters that a command shell would interpret.
  const fs::path work = temp.path() / utf8_path("work \xE2\x9C\x93 & ^ %x%");
  fs::create_directories(folder);
  fs::create_directories(work);
  const fs::path program = folder / "print_args.exe";
  fs::copy_file(helper_program("print_args.exe"), program);
  const fs::path out = temp.path() / "out.txt";

  auto started = start_process(program, {utf8(out), "x"}, work);
  ASSERT_TRUE(started) << started.error();
  const std::string text = output_of(out);
  // The line feeds on both sides tie the match to a whole line, so a path that merely begins the
  // same way does not pass.
  EXPECT_NE(text.find("\ncwd=" + utf8(work) + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nexe=" + utf8(program) + "\n"), std::string::npos) << text;
}

TEST(WindowsProcessStart, ARelativeProgramIsTakenFromTheCallersWorkingFolder) {
  TempFolder temp;
  fs::create_directories(temp.path() / "bin");
  fs::create_directories(temp.path() / "elsewhere");
  fs::copy_file(helper_program("print_args.exe"), temp.path() / "bin" / "print_args.exe");
  const fs::path out = temp.path() / "out.txt";
  const fs::path previous = fs::current_path();
  // The current folder belongs to the whole process. It is put back right after the start and
  // before the first ASSERT, which would leave the test early, and Windows does not remove a
  // folder that is still some process's current one.
  fs::current_path(temp.path());

  // "elsewhere" has no "bin" in it, so looking the program up from the child's working folder
  // would find nothing.
  auto started =
      start_process(fs::path("bin") / "print_args.exe", {utf8(out)}, temp.path() / "elsewhere");
  fs::current_path(previous);
  ASSERT_TRUE(started) << started.error();
  EXPECT_NE(output_of(out).find("\nexe=" + utf8(temp.path() / "bin" / "print_args.exe")),
            std::string::npos);
}

// A program that reads its raw command line (the game client) sees plain arguments as they are:
// only those that need it are quoted.
TEST(WindowsProcessStart, TheCommandLineQuotesOnlyWhatNeedsIt) {
  TempFolder temp;
  const fs::path folder = temp.path() / "dir with blank";
  fs::create_directories(folder);
  const fs::path program = folder / "print_args.exe";
  fs::copy_file(helper_program("print_args.exe"), program);

  // "out.txt" is relative and lands in the child's working folder, which is where it is read
  // below.
  auto started = start_process(program,
                               {"out.txt", "plain", "/account:x", "C:\\dir\\file", "end\\",
                                "two words", "", "say \"hi\"", "C:\\dir with blank\\"},
                               folder);
  ASSERT_TRUE(started) << started.error();
  const std::string expected = "\"" + utf8(program) +
                               "\" out.txt plain /account:x C:\\dir\\file end\\ \"two words\" \"\" "
                               "\"say \\\"hi\\\"\" \"C:\\dir with blank\\\\\"";
  const std::string text = output_of(folder / "out.txt");
  EXPECT_NE(text.find("\nline=" + expected + "\n"), std::string::npos) << text;
}

TEST(WindowsProcessStart, FailuresAnswerTheSystemsText) {
  TempFolder temp;
  auto missing_program = start_process(temp.path() / "missing.exe", {}, std::nullopt);
  ASSERT_FALSE(missing_program);
  EXPECT_FALSE(missing_program.error().empty());

  // The program itself exists here, so the missing working folder alone has to make the start
  // fail.
  auto missing_folder =
      start_process(helper_program("print_args.exe"), {"x"}, temp.path() / "missing");
  ASSERT_FALSE(missing_folder);
  EXPECT_FALSE(missing_folder.error().empty());
}

}  // namespace
}  // namespace launcher
