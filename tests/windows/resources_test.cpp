// The program's resources as Windows reads them from its executable: the icon group, the
// version block and the manifest that asks for administrator rights.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/executable_path.hpp"
#include "platform/wide_text_win32.hpp"

namespace {

// Looks in the running executable, which a null module stands for. The view points into the loaded
// image, so nothing is copied or freed and it stays valid while the program runs. A resource that
// is not found gives an empty view, which the callers check through its size.
std::string_view resource(const wchar_t* type, int id) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

TEST(ProgramResources, TheManifestAsksForAdministratorRightsAndCommonControls6) {
  const std::string_view manifest = resource(MAKEINTRESOURCEW(24), 1);
  ASSERT_FALSE(manifest.empty());
  // The parts are searched for as plain text, so another order of attributes or other spacing in
  // the manifest fails the test.
  const char* parts[] = {
      "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>",
      "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
  };
  for (const char* part : parts) EXPECT_NE(manifest.find(part), std::string_view::npos) << part;
}

#pragma pack(push, 2)
// One directory entry as it lies in the resource: 14 bytes, with the id at offset 12. Without the
// packing the compiler would round the size up to 16, and each entry after the first would be read
// from the wrong place.
struct IconGroupEntry {
  BYTE width;  // 0 stands for 256
  BYTE height;
  BYTE colors;
  BYTE reserved;
  WORD planes;
  WORD bits_per_pixel;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST(ProgramResources, TheIconGroupHoldsSixImagesOf32BitsInTheirOrder) {
  const std::string_view group = resource(MAKEINTRESOURCEW(14), 1);  // RT_GROUP_ICON
  ASSERT_GE(group.size(), 6u);
  WORD header[3];
  // The header is three words: a reserved one, the type and the number of images.
  std::memcpy(header, group.data(), sizeof header);
  EXPECT_EQ(header[1], 1) << "icon, not cursor";
  ASSERT_EQ(header[2], 6);
  // With 14 bytes an entry this is 6 + 6 * 14 = 90, which also keeps the copies in the loop inside
  // the resource.
  ASSERT_EQ(group.size(), 6 + 6 * sizeof(IconGroupEntry));

  const int sizes[] = {32, 16, 24, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    IconGroupEntry entry;
    // Copied out instead of read in place, as the bytes carry no promise of alignment for the
    // struct.
    std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
    // A byte ends at 255, so the sixth image, 256 pixels wide and high, is stored with zeros.
    EXPECT_EQ(entry.width == 0 ? 256 : entry.width, sizes[i]) << i;
    EXPECT_EQ(entry.height == 0 ? 256 : entry.height, sizes[i]) << i;
    EXPECT_EQ(entry.bits_per_pixel, 32) << i;
    // The image itself is there, as large as the group says.
    EXPECT_EQ(resource(MAKEINTRESOURCEW(3), entry.id).size(), entry.bytes) << i;  // RT_ICON
  }
}

TEST(ProgramResources, TheVersionBlockNamesTheProductInUsEnglish) {
  auto executable = launcher::current_executable_path();
  ASSERT_TRUE(executable) << executable.error();
  const DWORD size = GetFileVersionInfoSizeW(executable->c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<std::uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(executable->c_str(), 0, size, block.data()));

  struct Field {
    const wchar_t* name;
    const char* value;
  };
  const Field fields[] = {{L"CompanyName", "greyhollows"},
                          {L"FileDescription", "launcher"},
                          {L"FileVersion", "0.1.9"},
                          {L"ProductName", "launcher"},
                          {L"ProductVersion", "0.1.9"}};
  for (const Field& field : fields) {
    // The block's name joins language and code page in hexadecimal: 0409 is 1033 and 04b0 is 1200,
    // the same pair the Translation entry is checked for below.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + field.name;
    // Set by the query to a place inside block, so it is not freed and is good only as long as
    // block lives.
    wchar_t* text = nullptr;
    UINT length = 0;
    ASSERT_TRUE(
        VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length))
        << field.value;
    EXPECT_EQ(launcher::narrow_to_utf8(text), field.value);
  }

  WORD* translation = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  // Four bytes are one pair of words, so exactly one language is declared.
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 1033);
  EXPECT_EQ(translation[1], 1200);

  VS_FIXEDFILEINFO* fixed = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // MAKELONG takes the low word first. The upper half is thus major 0 and minor 1, the lower half
  // 9 and 0: version 0.1.9.0.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(1, 0));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 9));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
