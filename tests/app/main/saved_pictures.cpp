/*
 * Makes the pictures the tests serve and puts them on the loopback server before the program
 * starts, so that picture i, asked for at /p/i.jpg, is pictures[i - 1]; the free functions name
 * and look up the files saved from them.
 */
#include "tests/app/main/saved_pictures.h"

#include <windows.h>

namespace pictavo::testing {

std::string PictureBytes(char seed, size_t size) {
  std::string bytes(size, '\0');
  // The term added to the seed stays within 0 to 240 and repeats after 241 bytes: i = 19 gives 247
  // % 241 = 6. Seeds one apart differ in every byte.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 13 % 241);
  return bytes;
}

std::wstring SavedFile(const std::wstring& folder, int number) {
  return folder + L"\\转载注明出处QQ：4827163950（" + std::to_wstring(number) + L"）.jpg";
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int64_t SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void ServedPicturesTest::SetUp() {
  ProgramTest::SetUp();
  ASSERT_TRUE(server.Listening());
  for (int i = 1; i <= count_; ++i) {
    pictures.push_back(PictureBytes(static_cast<char>(seed_ + i), size_ + step_ * i));
    server.Route("/p/" + std::to_string(i) + ".jpg", Reply::File(pictures.back()));
  }
  StartProgram();
}

std::string ServedPicturesTest::Address(int i) const { return server.Url("/p/" + std::to_string(i) + ".jpg"); }

}  // namespace pictavo::testing
