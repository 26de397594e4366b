/*
 * Does the file work on POSIX systems: testing, removing and renaming names, and writing at given
 * offsets to a file that NewFile has itself created.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "web/transfer/local_file.h"

namespace pictavo {

bool LocalFileExists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a symbolic link whose target is gone still counts as a taken
  // name.
  return lstat(path.c_str(), &info) == 0;
}

bool RemoveLocalFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  // link() refuses an existing name, which rename() would silently replace.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

std::unique_ptr<NewFile> NewFile::Create(const std::string& path) {
  // O_EXCL makes the call fail when the name exists, so an existing file is not overwritten.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return std::unique_ptr<NewFile>(new NewFile(fd));
}

NewFile::~NewFile() { Close(); }

bool NewFile::WriteAt(int64_t offset, const char* data, size_t size) {
  if (handle_ == kInvalid) return false;
  while (size > 0) {
    // pwrite may store fewer bytes than asked, so the loop moves on by n.
    const ssize_t n = pwrite(static_cast<int>(handle_), data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

bool NewFile::Close() {
  if (handle_ == kInvalid) return true;
  const bool ok = close(static_cast<int>(handle_)) == 0;
  // Cleared even after a failed close, so that the destructor does not close a reused descriptor
  // number.
  handle_ = kInvalid;
  return ok;
}

}  // namespace pictavo
