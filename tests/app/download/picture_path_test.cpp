#include "app/download/picture_path.h"

#include <gtest/gtest.h>

#include <climits>

#include "app/download/folder_name.h"
#include "base/gbk_wide.h"

namespace pictavo {
namespace {

std::wstring Repeat(const std::wstring& text, size_t times) {
  std::wstring out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// The longest file the transfer service may put into the folder: the picture with the
// highest number, renamed with "(99)", as its partial file ".part9".
std::wstring LongestFilePath(const std::wstring& folder) {
  std::wstring path = PictureFilePath(folder, INT_MAX);
  path.insert(path.size() - 4, L"(99)");
  return path + L".part9";
}

TEST(SetFolderPath, TheLongestPictureOfASetFitsAPlainPathWhereTheProgramFolderLeavesRoom) {
  const std::wstring chinese = Repeat(L"可爱", 150);  // 300 characters
  const std::wstring ascii = Repeat(L"abcdefghij", 30);
  const std::wstring deep = L"C:\\" + Repeat(L"深", 197);           // 200 units
  const std::wstring astral = L"C:\\" + Repeat(L"\U0001F600", 40);  // 83 units: surrogate pairs
  const struct {
    const char* name;
    std::wstring directory;
    std::wstring title;
    std::wstring expectedFolder;
  } cases[] = {
      {"chinese title", L"C:\\p", chinese, chinese.substr(0, 212 - 4)},
      {"ascii title", L"C:\\p", ascii, ascii.substr(0, 212 - 4)},
      {"short title", L"C:\\p", L"可爱 Girl", L"可爱 Girl"},
      {"deep program folder: a short name and the long-path form", deep, chinese, chinese.substr(0, 16)},
      {"program folder with surrogate pairs", astral, chinese, chinese.substr(0, 212 - 83)},
      {"no name", L"C:\\p", L"", L"未命名套图"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring folder = SetFolderPath(c.directory, WideToGbk(c.title));
    EXPECT_EQ(folder, c.directory + L"/" + c.expectedFolder);
    if (c.directory.size() < 150) {
      EXPECT_LE(LongestFilePath(folder).size(), kLongestPlainPath);
    }
  }
  // Exactly at the limit where the name had to be cut.
  EXPECT_EQ(LongestFilePath(SetFolderPath(L"C:\\p", WideToGbk(chinese))).size(), kLongestPlainPath);
}

}  // namespace
}  // namespace pictavo
