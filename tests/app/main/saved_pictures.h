#pragma once
// The pictures the program's tests serve, the files the program saves them as, and the
// main window against a loopback server that serves them.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/main/program_fixture.h"
#include "tests/support/loopback_http_server.h"

namespace pictavo::testing {

// Bytes that tell one picture from another.
std::string PictureBytes(char seed, size_t size);
// Where picture `number` of a set is saved.
std::wstring SavedFile(const std::wstring& folder, int number);
bool FileExists(const std::wstring& path);
// The file's size; -1 when it cannot be asked (also while another holds it open for itself).
int64_t SizeOf(const std::wstring& path);

// The program started against a server of `count` pictures at /p/1.jpg, /p/2.jpg, ...:
// picture i is PictureBytes(seed + i, size + step * i).
class ServedPicturesTest : public ProgramTest {
 protected:
  ServedPicturesTest(int count, char seed, size_t size, size_t step)
      : count_(count), seed_(seed), size_(size), step_(step) {}
  void SetUp() override;

  std::string Address(int i) const;  // picture i, from 1

  LoopbackHttpServer server;
  std::vector<std::string> pictures;

 private:
  int count_;
  char seed_;
  size_t size_;
  size_t step_;
};

}  // namespace pictavo::testing
