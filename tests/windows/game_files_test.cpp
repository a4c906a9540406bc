// The client folder's files on Windows: positioned reads and writes at any path, the swaps'
// renames, and the lock that keeps two jobs out of one folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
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

// The launcher's own records are read only as plain files: a folder is refused with the one
// error that the reader tells from a failed open.
TEST(WindowsBinaryFile, APlainReadOpensAPlainFileAndRefusesAFolder) {
  TempFolder temp;
  const fs::path plain = temp.path() / utf8_path(kWideName);
  write_file(plain, "data");
  fs::create_directory(temp.path() / "folder");
  const struct {
    const char* name;
    fs::path path;
    bool opens;
    bool not_plain;
  } cases[] = {
      {"a plain file", plain, true, false},
      {"a folder", temp.path() / "folder", false, true},
      {"a missing file", temp.path() / "missing", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryFile file;
    const std::error_code error = BinaryFile::open(c.path, BinaryFile::Mode::read_plain, file);
    EXPECT_EQ(!error, c.opens) << error.message();
    EXPECT_EQ(error == std::errc::invalid_argument, c.not_plain) << error.message();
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

// An empty file that the file system stores sparse: bytes written or a size set gigabytes in
// take no disk space for the gap.
void create_sparse_file(const fs::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD returned = 0;
  const bool sparse =
      DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  const DWORD error = GetLastError();
  CloseHandle(handle);
  ASSERT_TRUE(sparse) << error;
}

// The bytes at `offset` as a separate handle of the test's own reads them.
std::string read_on_own_handle(const fs::path& path, std::uint64_t offset, DWORD size) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  std::string bytes(size, '\0');
  DWORD got = 0;
  EXPECT_TRUE(SetFilePointerEx(handle, position, nullptr, FILE_BEGIN));
  EXPECT_TRUE(ReadFile(handle, bytes.data(), size, &got, nullptr));
  CloseHandle(handle);
  bytes.resize(got);
  return bytes;
}

// Packs grow past 4 GiB: offsets and sizes count in 64 bits. The far offset shares its lower
// 32 bits with the near one, so a lost upper half lands on the near bytes.
TEST(WindowsBinaryFile, ReadsWritesAndCutsPast4GiB) {
  TempFolder temp;
  const fs::path path = temp.path() / utf8_path(kWideName);
  create_sparse_file(path);
  constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
  constexpr std::uint64_t kNear = 4096 + 7;
  constexpr std::uint64_t kFar = k4GiB + kNear;
  BinaryFile file;
  ASSERT_FALSE(BinaryFile::open(path, BinaryFile::Mode::read_write_create, file));
  ASSERT_FALSE(file.seek(kNear));
  ASSERT_FALSE(file.write("near", 4));
  ASSERT_FALSE(file.seek(kFar));
  ASSERT_FALSE(file.write("far!", 4));
  EXPECT_EQ(read_at(file, kFar, 64), "far!");
  EXPECT_EQ(read_at(file, kNear, 4), "near");
  std::uint64_t end = 0;
  ASSERT_FALSE(file.seek_end(end));
  EXPECT_EQ(end, kFar + 4);
  EXPECT_EQ(fs::file_size(path), kFar + 4);
  EXPECT_EQ(read_on_own_handle(path, kNear, 4), "near");
  EXPECT_EQ(read_on_own_handle(path, kFar - 2, 64), std::string("\0\0far!", 6));

  // Cut inside the far bytes, then grown to past 8 GiB: the near bytes stay.
  ASSERT_FALSE(file.truncate(kFar + 2));
  EXPECT_EQ(fs::file_size(path), kFar + 2);
  EXPECT_EQ(read_at(file, kFar, 64), "fa");
  ASSERT_FALSE(file.truncate(2 * k4GiB + 5));
  EXPECT_EQ(fs::file_size(path), 2 * k4GiB + 5);
  ASSERT_FALSE(file.seek_end(end));
  EXPECT_EQ(end, 2 * k4GiB + 5);
  EXPECT_EQ(read_at(file, kFar, 4), std::string("fa\0\0", 4));
  EXPECT_FALSE(file.close());
  EXPECT_EQ(read_on_own_handle(path, kNear, 4), "near");
}

// A swap renames a file aside and another over its name while a check may be reading it, and
// removes the one set aside: the open file reads and writes on as it was.
TEST(WindowsBinaryFile, AnOpenFileCanBeMovedAsideReplacedAndDeleted) {
  struct Case {
    const char* name;
    BinaryFile::Mode mode;
    bool readable;
  };
  const Case cases[] = {
      {"read", BinaryFile::Mode::read, true},
      {"read-write", BinaryFile::Mode::read_write_create, true},
      {"truncate", BinaryFile::Mode::write_truncate, false},
      {"create-new", BinaryFile::Mode::create_new, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const fs::path path = temp.path() / utf8_path(kWideName);
    const fs::path aside = temp.path() / "aside";
    const fs::path successor = temp.path() / "successor";
    if (c.mode != BinaryFile::Mode::create_new) write_file(path, "old");
    write_file(successor, "new");
    BinaryFile file;
    ASSERT_FALSE(BinaryFile::open(path, c.mode, file));

    const std::error_code moved = real_file_ops().rename(path, aside);
    EXPECT_FALSE(moved) << moved.message();
    const std::error_code replaced = real_file_ops().rename(successor, path);
    EXPECT_FALSE(replaced) << replaced.message();
    const std::error_code removed = real_file_ops().remove(aside);
    EXPECT_FALSE(removed) << removed.message();

    if (c.readable) {
      EXPECT_EQ(read_at(file, 0, 64), "old");
    } else {
      EXPECT_FALSE(file.write("late", 4));
    }
    EXPECT_FALSE(file.close());
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_EQ(read_file(path), "new");
  }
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
