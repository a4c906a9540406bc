// The client folder's files on Windows: positioned reads and writes at any path, the swaps'
// renames, and the lock that keeps two jobs out of one folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "game/binary_file.hpp"
#include "game/client_folder_lock.hpp"
#include "game/file_bytes.hpp"
#include "game/file_ops.hpp"
#include "windows_test_support.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace windows_testing;

// Outside every ANSI code page: a narrow open of this name cannot reach the file.
const char* const kWideName = "pack \xD0\x96 \xE2\x9C\x93 \xF0\x9F\x98\x80.001";

std::string read_at(BinaryFile& file, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t got = 0;
  EXPECT_FALSE(file.seek(offset));
  EXPECT_FALSE(file.read(bytes.data(), size, got));
  bytes.resize(got);
  return bytes;
}

TEST(WindowsBinaryFile, ReadsAndWritesWhereItWasToldWithoutMovingOtherBytes) {
  TempFolder temp;
  const fs::path path = temp.path() / utf8_path(kWideName);
  BinaryFile file;
  ASSERT_FALSE(BinaryFile::open(path, BinaryFile::Mode::read_write_create, file));
  ASSERT_FALSE(file.write("hello world", 11));
  ASSERT_FALSE(file.seek(6));
  ASSERT_FALSE(file.write("WORLD", 5));
  // Each call goes on where the last one ended.
  ASSERT_FALSE(file.write("!", 1));
  EXPECT_EQ(read_at(file, 0, 64), "hello WORLD!");
  EXPECT_EQ(read_at(file, 3, 2), "lo");
  EXPECT_EQ(read_at(file, 10, 100), "D!");
  EXPECT_EQ(read_at(file, 50, 10), "");

  std::uint64_t end = 0;
  ASSERT_FALSE(file.seek_end(end));
  EXPECT_EQ(end, 12u);
  ASSERT_FALSE(file.write("?", 1));
  ASSERT_FALSE(file.truncate(5));
  EXPECT_FALSE(file.sync());
  EXPECT_FALSE(file.close());
  EXPECT_EQ(read_file(path), "hello");
}

TEST(WindowsBinaryFile, EachModeOpensCreatesOrRefusesAsItSays) {
  struct Case {
    const char* name;
    BinaryFile::Mode mode;
    bool exists_before;
    bool opens;
    const char* content_after;  // null: no file afterwards
  };
  const Case cases[] = {
      {"read an existing file", BinaryFile::Mode::read, true, true, "old"},
      {"read a missing file", BinaryFile::Mode::read, false, false, nullptr},
      {"read-write keeps the content", BinaryFile::Mode::read_write_create, true, true, "old"},
      {"read-write creates", BinaryFile::Mode::read_write_create, false, true, ""},
      {"truncate empties", BinaryFile::Mode::write_truncate, true, true, ""},
      {"truncate creates", BinaryFile::Mode::write_truncate, false, true, ""},
      {"create-new creates", BinaryFile::Mode::create_new, false, true, ""},
      {"create-new refuses a taken name", BinaryFile::Mode::create_new, true, false, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const fs::path path = temp.path() / utf8_path(kWideName);
    if (c.exists_before) write_file(path, "old");
    BinaryFile file;
    const std::error_code error = BinaryFile::open(path, c.mode, file);
    EXPECT_EQ(!error, c.opens) << error.message();
    EXPECT_FALSE(file.close());
    if (c.content_after) {
      EXPECT_EQ(read_file(path), c.content_after);
    } else {
      EXPECT_FALSE(fs::exists(path));
    }
  }
}

TEST(WindowsBinaryFile, FilesOpenedForReadingAndFoldersSyncAndNoKernelCopyIsClaimed) {
  TempFolder temp;
  const fs::path path = temp.path() / utf8_path(kWideName);
  write_file(path, "data");
  EXPECT_TRUE(sync_path(path)) << sync_path(path).error();
  EXPECT_TRUE(sync_path(temp.path())) << sync_path(temp.path()).error();
  EXPECT_FALSE(sync_path(temp.path() / "missing"));

  BinaryFile source;
  BinaryFile target;
  ASSERT_FALSE(BinaryFile::open(path, BinaryFile::Mode::read, source));
  ASSERT_FALSE(BinaryFile::open(temp.path() / "copy", BinaryFile::Mode::create_new, target));
  std::uint64_t copied = 1;
  EXPECT_EQ(source.copy_range_to(target, 4, copied), std::errc::not_supported);
  EXPECT_EQ(copied, 0u);
}

TEST(WindowsFileBytes, WholeFilesAreWrittenAndReadAtAnyPath) {
  TempFolder temp;
  const fs::path path = temp.path() / utf8_path(kWideName);
  ASSERT_TRUE(write_file_bytes(path, std::string("a\0b\r\n", 5)));
  EXPECT_EQ(read_file(path), std::string("a\0b\r\n", 5));
  auto read = read_file_bytes(path);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, std::string("a\0b\r\n", 5));
  EXPECT_TRUE(write_new_file_synced(temp.path() / utf8_path("new \xE2\x9C\x93"), "synced"));
  EXPECT_EQ(read_file(temp.path() / utf8_path("new \xE2\x9C\x93")), "synced");
}

// The swap's rename puts the successor in place in one step; while another program holds the
// target without sharing its deletion (the game, a virus scanner) Windows refuses it, and both
// files stay as they were.
TEST(WindowsFileOps, RenameReplacesTheTargetUnlessAnotherProgramHoldsIt) {
  TempFolder temp;
  const fs::path target = temp.path() / utf8_path(kWideName);
  const fs::path successor = temp.path() / "successor";
  write_file(target, "old");
  write_file(successor, "new");
  HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::error_code refused = real_file_ops().rename(successor, target);
  CloseHandle(held);
  EXPECT_TRUE(refused);
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(read_file(successor), "new");

  const std::error_code renamed = real_file_ops().rename(successor, target);
  EXPECT_FALSE(renamed) << renamed.message();
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(fs::exists(successor));
}

TEST(WindowsClientFolderLock, ASecondJobFailsAtOnceUntilTheFirstEnds) {
  TempFolder temp;
  const fs::path folder = temp.path() / utf8_path("client \xE2\x9C\x93");
  fs::create_directories(folder);
  auto first = ClientFolderLock::acquire(folder);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(fs::exists(folder / "launcher.lock"));

  auto second = ClientFolderLock::acquire(folder);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(),
            "Another download, patch or repack is already running in the client "
            "folder " +
                folder.string() + ". Try again when it has finished.");

  // A moved lock is still held; the lock ends with its last owner.
  ClientFolderLock moved = std::move(*first);
  EXPECT_FALSE(ClientFolderLock::acquire(folder));
  moved = ClientFolderLock();
  EXPECT_TRUE(ClientFolderLock::acquire(folder));
}

TEST(WindowsClientFolderLock, AFolderThatCannotHoldTheLockFileFailsWithTheSystemsText) {
  TempFolder temp;
  const fs::path missing = temp.path() / "missing";
  auto lock = ClientFolderLock::acquire(missing);
  ASSERT_FALSE(lock);
  const std::string prefix = "Failed to lock the client folder " + missing.string() + ": ";
  EXPECT_TRUE(lock.error().starts_with(prefix)) << lock.error();
  EXPECT_GT(lock.error().size(), prefix.size());
}

}  // namespace
}  // namespace launcher
