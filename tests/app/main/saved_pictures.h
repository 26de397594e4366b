#pragma once
// The pictures the program's tests serve, and the files the program saves them as.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/loopback_http_server.h"

namespace pictavo::testing {

// Bytes that tell one picture from another.
std::string PictureBytes(char seed, size_t size);
// Serves `count` pictures at /p/1.jpg, /p/2.jpg, ...: picture i is
// PictureBytes(seed + i, size + step * i). Returns their bytes in that order.
std::vector<std::string> ServePictures(LoopbackHttpServer& server, int count, char seed, size_t size, size_t step);
// Where served picture i is asked for.
std::string PictureAddress(const LoopbackHttpServer& server, int i);
// Where picture `number` of a set is saved.
std::wstring SavedFile(const std::wstring& folder, int number);
bool FileExists(const std::wstring& path);
// The file's size; -1 when it cannot be asked (also while another holds it open for itself).
int64_t SizeOf(const std::wstring& path);

}  // namespace pictavo::testing
