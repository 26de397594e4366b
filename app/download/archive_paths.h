#pragma once
// Paths in the record of saved pictures, UTF-8. The record lives in the program's folder
// and names the pictures below it relative to that folder, so that a program folder
// moved or copied whole keeps a record that names its own pictures. Folders are compared
// the way Windows compares names: "/" and "\" alike, ASCII letters without case.

#include <string>
#include <string_view>

namespace pictavo {

// One spelling of a path: no "\\?\" prefix, "\" for "/", no doubled or trailing separator.
std::string CleanPath(std::string_view path);

// Whether two paths (absolute) name one file, spelt as Windows takes them; never empty ones.
bool SamePath(std::string_view one, std::string_view other);

// "C:\...", "\\server\..." or "\...": not relative to the record's folder.
bool IsAbsolutePath(std::string_view path);

// `path` (absolute) as the record keeps it: relative to `base` when it lies below it,
// else cleaned.
std::string PathInRecord(std::string_view base, std::string_view path);

// Whether a kept path names a file below the record's folder: relative, and no part of it
// empty, "." or "..", only dots and spaces, or holding ":". The program keeps no other;
// an edited record's others are never removed, continued or copied from.
bool NamesFileBelow(std::string_view stored);

// A path the record keeps, absolute again.
std::string PathFromRecord(std::string_view base, std::string_view stored);

// Whether `path` (absolute) lies below `base`.
bool LiesBelow(std::string_view base, std::string_view path);

// The folder a kept path names its file in, in the form folders are compared in; empty
// for a file directly in the record's folder.
std::string FolderKeyOfFile(std::string_view stored);
// The same for a folder (absolute) that a save writes to.
std::string FolderKey(std::string_view base, std::string_view folder);

}  // namespace pictavo
