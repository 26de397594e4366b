/*
 * Checks ReadWholeFile against real files in a temporary folder: contents come back byte for byte
 * when the size is within the limit, and nothing comes back for larger, empty or missing files or
 * a folder.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/whole_file.h"
#include "tests/support/wide_files.h"

namespace pictavo {
namespace {

using testing::RemoveTree;
using testing::WriteFileBytes;

TEST(WholeFileTest, ReadsAWholeFileUpToTheLimitAndNothingElse) {
  wchar_t temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  // GBK holds neither name: the file is reached by its wide path alone.
  const std::wstring folder = std::wstring(temp) + L"pictavo-whole 한글 😀-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  // The explicit length keeps the zero byte, and the CR LF would show any text-mode translation.
  const std::string five("a\0\xff\r\n", 5);
  WriteFileBytes(folder + L"\\five.bin", five);
  WriteFileBytes(folder + L"\\empty.bin", "");

  // The limit is inclusive: five bytes pass with 5 and are refused with 4.
  const struct {
    const wchar_t* name;
    std::int64_t largest;
    std::optional<std::string> expected;
  } cases[] = {
      {L"five.bin", 5, five},
      {L"five.bin", kLargestPictureFile, five},
      {L"five.bin", 4, std::nullopt},
      {L"empty.bin", 5, std::nullopt},
      {L"missing.bin", 5, std::nullopt},
      {L"", 5, std::nullopt},  // the folder itself
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadWholeFile(folder + L"\\" + c.name, c.largest), c.expected) << c.name << " " << c.largest;
  }
  EXPECT_TRUE(RemoveTree(folder));
}

}  // namespace
}  // namespace pictavo
