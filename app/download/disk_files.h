#pragma once
// What the downloads ask of the disk about a picture's file, named by a UTF-8 path as
// the task record carries it: its size, whether it is a part file, whether its volume has
// room left, and its removal.

#include <cstdint>
#include <optional>
#include <string>

namespace pictavo {

// The file's size; nothing when there is no such file (or it is a folder).
std::optional<int64_t> FileSize(const std::string& utf8Path);

// Whether the path names a part file as the transfer service names them ("….part",
// "….part3"). Only such a file is ever removed or continued on the archive's word: a
// damaged archive must not name other files.
bool IsPartFileName(const std::string& path);

// Whether the volume of the file's folder has less room than the transfer service
// needs to take any file; false when that cannot be told.
bool VolumeNearlyFull(const std::string& utf8Path);

// Whether a file of `size` bytes at the path leaves its volume the room a fetched one must
// (kKeptFreeDiskBytes); true when that cannot be told.
bool RoomForFile(const std::string& utf8Path, int64_t size);

void RemoveFile(const std::string& utf8Path);

}  // namespace pictavo
