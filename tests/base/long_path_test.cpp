/*
 * Checks through a table that LongPathForm prefixes absolute drive and share paths and turns their
 * slashes into backslashes, while relative, device, already prefixed and empty paths come back
 * unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/long_path.h"

namespace pictavo {
namespace {

// A component that is just "." or ".." keeps the path plain, but dots inside a name, as in "a..b",
// do not.
TEST(LongPathTest, AbsolutePathsTakeTheLongFormOthersStay) {
  const struct {
    std::wstring path;
    std::wstring expected;
  } cases[] = {
      {L"C:\\程序/套图\\1.jpg", L"\\\\?\\C:\\程序\\套图\\1.jpg"},
      {L"z:/a", L"\\\\?\\z:\\a"},
      {L"\\\\server\\share\\a/b", L"\\\\?\\UNC\\server\\share\\a\\b"},
      {L"\\\\?\\C:\\a", L"\\\\?\\C:\\a"},
      {L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
      {L"relative\\a", L"relative\\a"},
      {L"C:relative", L"C:relative"},
      {L"C:\\a\\..\\b", L"C:\\a\\..\\b"},  // only the plain form resolves ".."
      {L"C:\\a\\.\\b", L"C:\\a\\.\\b"},
      {L"C:\\a..b\\c", L"\\\\?\\C:\\a..b\\c"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(LongPathForm(c.path), c.expected) << c.path.size();
}

}  // namespace
}  // namespace pictavo
