#pragma once
// The files a transfer writes. Paths are UTF-8 text, so that a path may hold any
// character (a program folder named in Korean or with an emoji, not only GBK); the
// Windows side converts them strictly and calls the wide functions with the long-path
// form, so that a deep folder works too (local_file_win.cpp); elsewhere the bytes are the
// path (local_file_posix.cpp).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pictavo {

bool LocalFileExists(const std::string& path);
bool RemoveLocalFile(const std::string& path);
// Fails, leaving both names alone, when `to` exists.
bool RenameWithoutReplacing(const std::string& from, const std::string& to);
// The bytes this user may still write on the volume that holds the file at path (its
// folder); nullopt when the system cannot tell.
std::optional<int64_t> FreeDiskBytes(const std::string& path);

// The file a transfer writes before the rename: created new (never an existing one), or a
// part file an earlier task left, opened to be continued. Written at explicit offsets, so
// that several connections can write into it at once.
class PartFile {
 public:
  static std::unique_ptr<PartFile> Create(const std::string& path);
  // An existing regular file, for reading and writing; null when there is none.
  static std::unique_ptr<PartFile> OpenExisting(const std::string& path);
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  bool WriteAt(int64_t offset, const char* data, size_t size);
  // False unless all size bytes could be read.
  bool ReadAt(int64_t offset, char* data, size_t size);
  // The file's length in bytes, or -1 when the system cannot tell.
  int64_t Length();
  // Cuts the file (or extends it) to this length.
  bool Truncate(int64_t length);
  // False when buffered data could not be written out.
  bool Close();

 private:
  explicit PartFile(intptr_t handle) : handle_(handle) {}
  static constexpr intptr_t kInvalid = -1;
  intptr_t handle_;
  std::mutex mutex_;  // Windows positions and reads or writes in two steps
};

}  // namespace pictavo
