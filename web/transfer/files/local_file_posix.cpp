/*
 * Does a transfer's file work with POSIX calls, taking the bytes of a path as they are. A PartFile
 * owns one descriptor from Create or OpenExisting until Close or the destructor, and a failed open
 * gives null instead of an object without a file. Reads and writes go through AllAt with pread and
 * pwrite, which carry their own offset, so several connections can use one descriptor without
 * taking the mutex. Close has to come after the last of them, since nothing here makes it wait.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "web/transfer/files/local_file.h"

namespace pictavo {
namespace {

// Reads or writes all size bytes from offset on, in as many calls as the system needs.
template <typename Byte, typename Transfer>
bool AllAt(int64_t offset, Byte* data, size_t size, Transfer transfer) {
  while (size > 0) {
    const ssize_t n = transfer(data, size, static_cast<off_t>(offset));
    // A signal that came before any byte moved leaves data, size and offset as they were, so the
    // same call is made again.
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the file for a read: 100 bytes asked for at offset 50 of a 120-byte file
    // give 70, then 0, and the whole read fails.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

}  // namespace

bool LocalFileExists(const std::string& path) {
  struct stat info;
  // lstat looks at the name itself, so a symbolic link whose target is gone still counts as taken,
  // as it does for link() and O_EXCL.
  return lstat(path.c_str(), &info) == 0;
}

bool RemoveLocalFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  // link() refuses an existing name, which rename() would silently replace.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

std::optional<int64_t> FreeDiskBytes(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "a.jpg" gives ".", "/a.jpg" gives "/", and "/x/a.jpg" gives "/x".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct statvfs info;
  if (statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  const unsigned long long bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
  return bytes > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
}

std::unique_ptr<PartFile> PartFile::Create(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return std::unique_ptr<PartFile>(new PartFile(fd));
}

std::unique_ptr<PartFile> PartFile::OpenExisting(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<PartFile>(new PartFile(fd));
}

PartFile::~PartFile() { Close(); }

int64_t PartFile::Length() {
  struct stat info;
  if (handle_ == kInvalid || fstat(static_cast<int>(handle_), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool PartFile::Truncate(int64_t length) {
  if (handle_ == kInvalid || length < 0) return false;
  int result;
  do {
    result = ftruncate(static_cast<int>(handle_), static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool PartFile::WriteAt(int64_t offset, const char* data, size_t size) {
  const int fd = static_cast<int>(handle_);
  return handle_ != kInvalid &&
         AllAt(offset, data, size, [fd](const char* bytes, size_t n, off_t at) { return pwrite(fd, bytes, n, at); });
}

bool PartFile::ReadAt(int64_t offset, char* data, size_t size) {
  const int fd = static_cast<int>(handle_);
  return handle_ != kInvalid &&
         AllAt(offset, data, size, [fd](char* bytes, size_t n, off_t at) { return pread(fd, bytes, n, at); });
}

bool PartFile::Close() {
  if (handle_ == kInvalid) return true;
  const bool ok = close(static_cast<int>(handle_)) == 0;
  // Forgotten even when close fails: the number may soon belong to another open file, so the
  // destructor must not close it a second time.
  handle_ = kInvalid;
  return ok;
}

}  // namespace pictavo
