// Installing one file on Windows: its successor is written whole beside it and renamed over it;
// while another process holds the old file the rename is refused and the old file stays whole.
#include "updater/install_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process_start.hpp"
#include "windows_test_support.hpp"

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace windows_testing;

TEST(WindowsInstallFile, TheOldFileStaysWholeUntilItsCompleteSuccessorIsRenamedOverIt) {
  TempFolder temp;
  const fs::path destination = temp.path() / "data.txt";
  const fs::path source = temp.path() / "source.txt";
  write_file(destination, "old data");
  write_file(source, "new data, longer than the old");

  auto temp_file = write_beside(source, destination, 0644);
  ASSERT_TRUE(temp_file) << temp_file.error();
  // The successor sits in the destination's own folder, so the later rename stays on one volume,
  // and under another name, so writing it cannot touch the old bytes.
  EXPECT_EQ(temp_file->parent_path(), destination.parent_path());
  EXPECT_NE(temp_file->filename(), destination.filename());
  EXPECT_EQ(read_file(destination), "old data");
  EXPECT_EQ(read_file(*temp_file), "new data, longer than the old");

  auto moved = move_into_place(*temp_file, destination);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(read_file(destination), "new data, longer than the old");
  // The exact set shows that the rename used up the temporary file and that the source was copied,
  // not moved.
  EXPECT_EQ(names_in(temp.path()), (std::set<std::string>{"data.txt", "source.txt"}));
}

TEST(WindowsInstallFile, WhileAnotherProcessHoldsTheOldFileTheRenameIsRefusedAndLeavesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> sharing;  // hold_file's sharing argument
  };
  // An empty list leaves hold_file with two arguments and read sharing only. Neither case shares
  // deletion, which Windows requires before another file can be renamed over an open one.
  const Case cases[] = {{"shared for reading", {}},
                        {"shared for reading and writing", {"share-write"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const fs::path destination = temp.path() / "data.txt";
    const fs::path source = temp.path() / "source.txt";
    const fs::path marker = temp.path() / "data.txt.held";
    const fs::path let_go = temp.path() / "let-go";
    write_file(destination, "old data");
    write_file(source, "new data");
    std::vector<std::string> args = {utf8(destination), utf8(let_go)};
    args.insert(args.end(), c.sharing.begin(), c.sharing.end());
    ASSERT_TRUE(launcher::start_process(helper_program("hold_file.exe"), args, std::nullopt));
    // The helper creates the marker only after opening the file; without this wait the rename
    // could run first and succeed.
    ASSERT_TRUE(wait_until([&] { return fs::exists(marker); }));

    // This succeeds despite the held file because only the source is read and the bytes go to a
    // new name.
    auto temp_file = write_beside(source, destination, 0644);
    ASSERT_TRUE(temp_file) << temp_file.error();
    auto moved = move_into_place(*temp_file, destination);
    ASSERT_FALSE(moved);
    EXPECT_FALSE(moved.error().empty());
    EXPECT_EQ(read_file(destination), "old data");
    // The successor is gone although the move failed, so move_into_place removed it. The marker
    // remains because the helper still holds the file.
    EXPECT_EQ(names_in(temp.path()),
              (std::set<std::string>{"data.txt", "data.txt.held", "source.txt"}));

    // Once the other process lets go, the same steps succeed.
    write_file(let_go, "");
    // The helper deletes the marker after closing its handle, so its absence means the file is
    // free.
    ASSERT_TRUE(wait_until([&] { return !fs::exists(marker); }));
    // The refused move took the first successor with it, so a retry must start by writing another.
    temp_file = write_beside(source, destination, 0644);
    ASSERT_TRUE(temp_file) << temp_file.error();
    moved = move_into_place(*temp_file, destination);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(read_file(destination), "new data");
  }
}

}  // namespace
}  // namespace updater
