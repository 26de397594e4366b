#include "app/skin_library/skin_library_installer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "app/skin_library/file_if_missing.h"
#include "pictavo/embedded/kSkinLibrary.h"
#include "tests/skinlib/popup_menu_probe.h"

namespace pictavo {
namespace {

using Bytes = std::vector<unsigned char>;

// The build passes paths as the host sees them; under Wine a Unix path is reached
// through drive Z:.
std::wstring HostPath(const char* path) {
  // "/build/x.dll" becomes "Z:\build\x.dll", while "C:/x.dll" only has its slash turned.
  // Characters are widened one by one without a code page, so the path has to be plain ASCII.
  std::wstring result;
  for (const char* p = path; *p; ++p) result.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
  if (!result.empty() && result[0] == L'\\') result.insert(0, L"Z:");
  return result;
}

// A fresh directory under the temporary folder, removed with its files at the end.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(const wchar_t* tag) {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    path_ = std::wstring(base) + L"pictavo-" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64());
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TemporaryDirectory() {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
          DeleteFileW((path_ + L"\\" + found.cFileName).c_str());
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(path_.c_str());
  }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

Bytes ReadFileBytes(const std::wstring& path) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  Bytes bytes(GetFileSize(file, nullptr));
  DWORD read = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Writes a file and dates it back to 2001, so that a rewrite would show in its time.
FILETIME PlantFile(const std::wstring& path, const Bytes& bytes) {
  // Fails the test if a file is already there, since the bytes planted would then not be the ones
  // given.
  EXPECT_TRUE(WriteFileIfMissing(path, bytes));
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // The third field is the day of the week, which the conversion ignores. The 3 is the day of the
  // month, and 4, 5, 6 are the time.
  SYSTEMTIME old = {2001, 2, 0, 3, 4, 5, 6, 0};
  FILETIME stamp = {};
  SystemTimeToFileTime(&old, &stamp);
  SetFileTime(file, nullptr, nullptr, &stamp);
  CloseHandle(file);
  return stamp;
}

FILETIME LastWriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

std::wstring ModulePath(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(module, path, MAX_PATH);
  return path;
}

// Lower case with runs of "\" made one, for comparing paths the way the system does.
std::wstring Normalized(std::wstring path) {
  // The installer's path has a doubled separator before the file name, and a module's reported
  // path may not. Collapsing runs lets "C:\a\\b.dll" and "c:\a\b.dll" compare equal.
  path.erase(std::unique(path.begin(), path.end(), [](wchar_t a, wchar_t b) { return a == L'\\' && b == L'\\'; }),
             path.end());
  std::transform(path.begin(), path.end(), path.begin(), [](wchar_t c) { return std::towlower(c); });
  return path;
}

Bytes TheLibrary() { return Bytes(embedded::kSkinLibrary, embedded::kSkinLibrary + embedded::kSkinLibrarySize); }

class InstallSkinLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_ = test_support::MakeProbeOwnerWindow();
    ASSERT_TRUE(owner_);
  }
  void TearDown() override {
    // The module goes first, while its file still exists. The directory member is destroyed only
    // after TearDown, and its cleanup could not delete a DLL that is still loaded.
    library_.Reset();
    DestroyWindow(owner_);
  }

  // Declared before library_, so it is destroyed after it, which keeps the same order even if
  // TearDown has not released the module.
  TemporaryDirectory directory_{L"skinlib"};
  HWND owner_ = nullptr;
  LoadedModule library_;
};

TEST(SkinLibraryPathTest, KeepsTheProgramsPathForm) {
  // Two backslashes stand before the file name whether or not the directory ends in one:
  // "system32" gains two, "C:\" gains one.
  EXPECT_EQ(SkinLibraryPath(L"C:\\Windows\\system32"), L"C:\\Windows\\system32\\\\SkinSharp.dll");
  EXPECT_EQ(SkinLibraryPath(L"C:\\"), L"C:\\\\SkinSharp.dll");
}

TEST_F(InstallSkinLibraryTest, FirstStartWritesTheLibraryLoadsItFromThereAndSkinsMenus) {
  const std::wstring path = SkinLibraryPath(directory_.path());
  ASSERT_FALSE(Exists(path));

  ASSERT_TRUE(InstallSkinLibrary(owner_, library_, directory_.path()));
  EXPECT_EQ(ReadFileBytes(path), TheLibrary());
  // Matching bytes on disk do not show which copy was loaded, so the module is asked for its own
  // path.
  EXPECT_EQ(Normalized(ModulePath(library_.get())), Normalized(path));

  // The library got the program's skin and opacity.
  const test_support::PopupMenuLook look = test_support::PopUpMenuAndLook(owner_);
  ASSERT_TRUE(look.seen);
  EXPECT_TRUE(look.layered);
  EXPECT_EQ(look.alpha, kMenuAlpha);
}

TEST_F(InstallSkinLibraryTest, TheWindowItIsGivenIsLeftAlone) {
  // The library only ever touches menu-class windows, so the window handed over is one:
  // shown after the install it stays opaque, while a second one of its kind is skinned.
  auto makeMenuClassWindow = [] {
    return CreateWindowExW(WS_EX_TOOLWINDOW, MAKEINTATOM(32768), L"", WS_POPUP, 400, 400, 80, 40, nullptr, nullptr,
                           nullptr, nullptr);
  };
  const HWND handedOver = makeMenuClassWindow();
  const HWND other = makeMenuClassWindow();
  ASSERT_TRUE(handedOver && other);
  ASSERT_TRUE(InstallSkinLibrary(handedOver, library_, directory_.path()));
  ShowWindow(handedOver, SW_SHOWNOACTIVATE);
  ShowWindow(other, SW_SHOWNOACTIVATE);
  EXPECT_FALSE(GetWindowLongPtrW(handedOver, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(GetWindowLongPtrW(other, GWL_EXSTYLE) & WS_EX_LAYERED);
  DestroyWindow(handedOver);
  DestroyWindow(other);
}

TEST_F(InstallSkinLibraryTest, ALibraryAlreadyThereIsUsedAsItIs) {
  const std::wstring path = SkinLibraryPath(directory_.path());
  const FILETIME planted = PlantFile(path, TheLibrary());

  ASSERT_TRUE(InstallSkinLibrary(owner_, library_, directory_.path()));
  EXPECT_EQ(ReadFileBytes(path), TheLibrary());
  const FILETIME now = LastWriteTime(path);
  EXPECT_EQ(CompareFileTime(&planted, &now), 0) << "the file was rewritten";
}

TEST_F(InstallSkinLibraryTest, AnUnusableFileIsNeitherReplacedNorKeptLoaded) {
  const Bytes stub = ReadFileBytes(HostPath(LIBRARY_WITHOUT_ENTRIES_PATH));
  // An unreadable stub would come back empty and silently turn the second case into a repeat of
  // the third.
  ASSERT_FALSE(stub.empty());
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"not a library", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'D', 'L', 'L'}},
      {"a library without the entry points", stub},
      {"empty", Bytes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory directory(L"skinlib-unusable");
    const std::wstring path = SkinLibraryPath(directory.path());
    const FILETIME planted = PlantFile(path, c.bytes);

    EXPECT_FALSE(InstallSkinLibrary(owner_, library_, directory.path()));
    EXPECT_FALSE(library_);
    // Looks the module up by name in the whole process, which catches a library left loaded even
    // though library_ is empty. Each case relies on the one before having left nothing loaded.
    EXPECT_EQ(GetModuleHandleW(L"SkinSharp.dll"), nullptr);
    EXPECT_EQ(ReadFileBytes(path), c.bytes);
    const FILETIME now = LastWriteTime(path);
    EXPECT_EQ(CompareFileTime(&planted, &now), 0);
  }
}

TEST_F(InstallSkinLibraryTest, ALibraryInTheCurrentDirectoryIsNotTheOneLoaded) {
  TemporaryDirectory current(L"skinlib-current");
  // The copy in the current directory is a working library, so loading it by mistake would
  // succeed, and only the path comparison at the end would tell.
  PlantFile(SkinLibraryPath(current.path()), TheLibrary());
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(current.path().c_str()));

  const bool installed = InstallSkinLibrary(owner_, library_, directory_.path());
  // The path is taken while the module is loaded, since its handle means nothing after the reset.
  const std::wstring loadedFrom = library_ ? ModulePath(library_.get()) : L"";
  library_.Reset();
  SetCurrentDirectoryW(previous);

  // The assertions wait until the current directory is restored. A failing ASSERT returns at once
  // and would leave later tests running in the temporary directory, which also cannot be removed
  // while it is current.
  ASSERT_TRUE(installed);
  EXPECT_EQ(Normalized(loadedFrom), Normalized(SkinLibraryPath(directory_.path())));
}

TEST_F(InstallSkinLibraryTest, ADirectoryThatCannotBeWrittenLeavesStartUpToGoOn) {
  const std::wstring missing = directory_.path() + L"\\no-such-directory";
  EXPECT_FALSE(InstallSkinLibrary(owner_, library_, missing));
  EXPECT_FALSE(library_);
  // The missing directory must not be created along the way either.
  EXPECT_FALSE(Exists(SkinLibraryPath(missing)));
  EXPECT_FALSE(InstallSkinLibrary(owner_, library_, L""));
}

TEST(WriteFileIfMissingTest, WritesOnceAndNeverReplaces) {
  TemporaryDirectory directory(L"write-once");
  const std::wstring path = directory.path() + L"\\file.bin";
  const Bytes first{1, 2, 3};
  EXPECT_TRUE(WriteFileIfMissing(path, first));
  // The second content differs in both bytes and length, so replacing, overwriting in place or
  // appending would each show in the read below.
  EXPECT_FALSE(WriteFileIfMissing(path, Bytes{9, 9}));
  EXPECT_EQ(ReadFileBytes(path), first);
}

}  // namespace
}  // namespace pictavo
