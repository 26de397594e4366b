// The settings file through the real INI functions, under the Chinese code page and
// (as a second run) under a Western one: its bytes must stay GBK either way, in a
// directory whose name GBK cannot hold.
#include "app/settings/skin_settings_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/settings/background_choice.h"
#include "tests/support/wide_files.h"

namespace pictavo {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    // A name GBK cannot hold (Korean, an umlaut, an emoji), as a system directory may have.
    path_ = std::wstring(base) + L"pictavo-settings \uD55C\u00F6\U0001F600 " + std::to_wstring(GetCurrentProcessId()) +
            L"-" + std::to_wstring(++counter_);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TemporaryDirectory() {
    DeleteFileW(SkinSettingsPath(path_).c_str());
    RemoveDirectoryW(path_.c_str());
  }
  const std::wstring& path() const { return path_; }

 private:
  // Raised before each use, so directories made one after another, or alive together, never share
  // a name within a run.
  static inline int counter_ = 0;
  std::wstring path_;
};

// Section and key are spelled as raw GBK bytes, so what the tests look for in the file does not
// depend on the code page of the run.
const std::string kSectionLine = "[\xC6\xA4\xB7\xF4\xC5\xE4\xD6\xC3]";  // "[皮肤配置]"
const std::string kKey = "\xC0\xE0\xD0\xCD";                            // "类型"

TEST(SkinSettingsFile, KeepsThePathForm) {
  EXPECT_EQ(SkinSettingsPath(L"C:\\WINDOWS\\system32"), L"C:\\WINDOWS\\system32\\\\skin.ini");
}

TEST(SkinSettingsFile, NothingStoredReadsAsEmpty) {
  // The three stages share one directory, each write setting up the next reason for finding
  // nothing. The first one holds a valid value under the right key, so only the section name can
  // make it read as empty.
  TemporaryDirectory directory;
  EXPECT_EQ(ReadStoredBackground(directory.path()), "");  // no file
  WriteFileBytes(SkinSettingsPath(directory.path()), "[other]\r\n" + kKey + "=3\r\n");
  EXPECT_EQ(ReadStoredBackground(directory.path()), "");  // no section
  WriteFileBytes(SkinSettingsPath(directory.path()), kSectionLine + "\r\nsomething=3\r\n");
  EXPECT_EQ(ReadStoredBackground(directory.path()), "");  // no key
}

TEST(SkinSettingsFile, ValuesAreStoredAsGbkBytesAndReadBack) {
  const std::string values[] = {
      "3",
      // "C:\图片\丂秋.jpg": "丂" has the lead byte 0x81, which Western code pages leave undefined.
      "C:\\\xCD\xBC\xC6\xAC\\\x81\x40\xC7\xEF.jpg",
      "5",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    // A new directory for each value keeps an earlier value's file from satisfying the searches
    // below.
    TemporaryDirectory directory;
    ASSERT_TRUE(WriteStoredBackground(value, directory.path()));
    EXPECT_EQ(ReadStoredBackground(directory.path()), value);
    const std::string file = ReadFileBytes(SkinSettingsPath(directory.path()));
    EXPECT_NE(file.find(kSectionLine), std::string::npos) << file;
    // Reading back alone would not notice a conversion that goes wrong the same way in both
    // directions, so the raw bytes in the file are checked too.
    EXPECT_NE(file.find(kKey + "=" + value), std::string::npos) << file;
  }
}

TEST(SkinSettingsFile, EachChoiceReplacesTheLast) {
  TemporaryDirectory directory;
  ASSERT_TRUE(WriteStoredBackground(StoredValueFor(BuiltinBackground::Autumn), directory.path()));
  ASSERT_TRUE(WriteStoredBackground("D:\\sky.bmp", directory.path()));
  ASSERT_TRUE(WriteStoredBackground(StoredValueFor(BuiltinBackground::Summer), directory.path()));
  EXPECT_EQ(ChoiceFromStoredValue(ReadStoredBackground(directory.path())), BackgroundChoice(BuiltinBackground::Summer));
  const std::string file = ReadFileBytes(SkinSettingsPath(directory.path()));
  // The first and last occurrence being the same means that the key stands in the file once. Both
  // would also be equal if the key were absent, but the read above has already returned the stored
  // choice.
  EXPECT_EQ(file.find(kKey + "="), file.rfind(kKey + "=")) << file;
}

TEST(SkinSettingsFile, ReadsAFileWrittenByAChineseSystem) {
  TemporaryDirectory directory;
  const std::string path = "E:\\\xD7\xC0\xC3\xE6\\\xB1\xDA\xD6\xBD.jpg";  // "E:\桌面\壁纸.jpg"
  WriteFileBytes(SkinSettingsPath(directory.path()),
                 "[other]\r\nx=1\r\n\r\n" + kSectionLine + "\r\n" + kKey + "=" + path + "\r\n");
  EXPECT_EQ(ReadStoredBackground(directory.path()), path);
}

TEST(SkinSettingsFile, ReadsUpToTheBufferSize) {
  TemporaryDirectory directory;
  // One place in the buffer goes to the terminating null, so a buffer of n characters holds a
  // value of n - 1.
  const std::string longest(kSkinSettingsValueBuffer - 1, 'a');
  ASSERT_TRUE(WriteStoredBackground(longest, directory.path()));
  EXPECT_EQ(ReadStoredBackground(directory.path()), longest);
  // Writing has no such limit: the value two characters longer is stored successfully, and the
  // read returns it cut to the first n - 1, without "bc".
  ASSERT_TRUE(WriteStoredBackground(longest + "bc", directory.path()));
  EXPECT_EQ(ReadStoredBackground(directory.path()), longest);
}

TEST(SkinSettingsFile, ADirectoryThatCannotBeWrittenFailsQuietly) {
  TemporaryDirectory directory;
  // The parent exists but this directory does not, so the write can succeed only if the code under
  // test creates directories, which it must not do.
  const std::wstring missing = directory.path() + L"\\missing";
  EXPECT_FALSE(WriteStoredBackground("3", missing));
  EXPECT_EQ(ReadStoredBackground(missing), "");
  EXPECT_FALSE(WriteStoredBackground("3", L""));
}

}  // namespace
}  // namespace pictavo
