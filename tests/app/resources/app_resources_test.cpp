// The program's resources, linked into this test program as they are into pictavo.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

namespace pictavo {
namespace {

#pragma pack(push, 2)
// The 2-byte packing keeps each record at 14 bytes, the size it has in the resource. With default
// alignment the struct would grow to 16, and the second entry would be read 2 bytes too far on.
struct GroupIconEntry {
  BYTE width;
  BYTE height;
  BYTE colorCount;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytesInRes;
  WORD id;
};
#pragma pack(pop)

// The view points straight into the loaded module, so nothing is copied or freed and it stays
// valid for the whole run. A missing resource gives an empty view, which is why the tests assert
// on the size before they read.
std::string_view ResourceBytes(const wchar_t* name, const wchar_t* type) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found)};
}

// The manifest's text with its <!-- --> comments taken out.
std::string WithoutComments(std::string_view xml) {
  // Each pass keeps the text before the next comment and then drops everything through its closing
  // mark: "a<!--b-->c" becomes "ac". Without a further comment, substr(0, npos) takes the whole
  // rest. A comment that is never closed swallows what follows it.
  std::string text;
  while (!xml.empty()) {
    const auto start = xml.find("<!--");
    text.append(xml.substr(0, start));
    if (start == std::string_view::npos) break;
    const auto end = xml.find("-->", start);
    if (end == std::string_view::npos) break;
    xml.remove_prefix(end + 3);
  }
  return text;
}

TEST(AppResources, IconChainEndsAtDefaultIcon) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(129)), nullptr);
  EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(128)), nullptr);
  EXPECT_NE(LoadIconW(module, L"DEFAULT_ICON"), nullptr);

  // The group holds the tray icon's two 24-bit images, 16 x 16 and 32 x 32.
  const std::string_view group = ResourceBytes(L"DEFAULT_ICON", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_GE(group.size(), 6u);
  // The group header is three WORDs with the count as the last, so the count sits at offset 4 and
  // the entries begin at 6.
  const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  ASSERT_EQ(count, 2);
  // For two entries this asks for 6 + 2 * 14 = 34 bytes, so the loop below cannot read past the
  // resource.
  ASSERT_GE(group.size(), 6u + count * sizeof(GroupIconEntry));
  std::vector<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    const auto* entry = reinterpret_cast<const GroupIconEntry*>(group.data() + 6 + i * sizeof(GroupIconEntry));
    EXPECT_EQ(entry->bitCount, 24);
    EXPECT_EQ(entry->width, entry->height);
    sizes.push_back(entry->width);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 32}));
}

TEST(AppResources, ManifestAsksForCommonControls6AndNoExecutionLevel) {
  const std::string_view manifest = ResourceBytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_FALSE(manifest.empty());
  // Searching the stripped text means that a name merely mentioned in a comment neither satisfies
  // the first check nor breaks the two after it.
  const std::string elements = WithoutComments(manifest);
  EXPECT_NE(elements.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  // Virtualization of the system directory depends on their absence.
  EXPECT_EQ(elements.find("requestedExecutionLevel"), std::string::npos);
  EXPECT_EQ(elements.find("trustInfo"), std::string::npos);

  // The loader took the manifest: comctl32 comes from the side-by-side store's
  // version 6 assembly. (Wine's version 6 still answers 5 to DllGetVersion, so the
  // assembly it came from is what tells.)
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(controls, nullptr);
  wchar_t loadedFrom[MAX_PATH] = {};
  GetModuleFileNameW(controls, loadedFrom, MAX_PATH);
  std::wstring path(loadedFrom);
  for (wchar_t& c : path) c = static_cast<wchar_t>(towlower(c));
  EXPECT_NE(path.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."), std::wstring::npos)
      << std::string(path.begin(), path.end());
  FreeLibrary(controls);
}

TEST(AppResources, VersionInformationCarriesTheProjectVersion) {
  wchar_t path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // On success the pointer refers into block itself, so block has to outlive each use of fixed and
  // product.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // MAKELONG takes the low word first, hence minor before major: version 2.5 would be 0x00020005.
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(PICTAVO_VERSION_MINOR, PICTAVO_VERSION_MAJOR)));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  wchar_t* product = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\080404B0\\ProductName",
                             reinterpret_cast<void**>(&product), &length));
  EXPECT_EQ(std::wstring(product), L"Pictavo");
}

}  // namespace
}  // namespace pictavo
