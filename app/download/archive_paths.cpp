/*
 * Brings paths to one spelling and converts them between their absolute form and the form the
 * record keeps. Nearly everything rests on CleanPath: comparisons clean both sides and then lower
 * ASCII letters, while a returned path keeps its own case. PathInRecord cuts the base folder off
 * and PathFromRecord puts it back. The two folder key functions must agree on their form, since
 * one starts from a kept path and the other from an absolute folder. All of it works on the text
 * alone and never asks the disk.
 */
#include "app/download/archive_paths.h"

namespace pictavo {
namespace {

// Bytes outside A to Z stay as they are, so UTF-8 sequences survive and the length does not
// change.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The clean path's length up to and including `base`'s clean form and the separator
// after it; 0 when the path does not lie below base.
size_t BelowPrefix(const std::string& cleanBase, const std::string& cleanPath) {
  if (cleanBase.empty() || cleanPath.size() <= cleanBase.size() + 1) return 0;
  // The separator test keeps "C:\ab\c" from counting as below "C:\a". For "C:\a\b.jpg" the answer
  // is 5, where "b.jpg" starts.
  if (cleanPath[cleanBase.size()] != '\\') return 0;
  if (AsciiLower(std::string_view(cleanPath).substr(0, cleanBase.size())) != AsciiLower(cleanBase)) return 0;
  return cleanBase.size() + 1;
}

}  // namespace

std::string CleanPath(std::string_view path) {
  // Tested before the shorter prefix, which would otherwise leave "UNC\server\share" without its
  // leading separators.
  if (path.substr(0, 8) == "\\\\?\\UNC\\") {
    path.remove_prefix(8);
    return CleanPath("\\\\" + std::string(path));
  }
  if (path.substr(0, 4) == "\\\\?\\") path.remove_prefix(4);
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i] == '/' ? '\\' : path[i];
    // A server's name starts with two separators; anywhere else one is enough.
    if (c == '\\' && !out.empty() && out.back() == '\\' && !(i == 1 && out.size() == 1)) continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '\\' && !(out.size() == 2 && out[0] == '\\')) out.pop_back();
  // A lone "\" and a bare "\\" are left whole, but a drive root loses its separator: "C:\" becomes
  // "C:".
  return out;
}

bool SamePath(std::string_view one, std::string_view other) {
  return !one.empty() && !other.empty() && AsciiLower(CleanPath(one)) == AsciiLower(CleanPath(other));
}

bool IsAbsolutePath(std::string_view path) {
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return true;
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool NamesFileBelow(std::string_view stored) {
  if (stored.empty() || IsAbsolutePath(stored)) return false;
  for (;;) {
    // A doubled or trailing separator makes an empty part, which is refused like a part of dots:
    // "a\" and "a\..\b.jpg" both fail, "a\b.jpg" passes.
    const size_t end = stored.find_first_of("\\/");
    const std::string_view part = stored.substr(0, end);
    // Windows drops the trailing dots and spaces of a name: "..." and ". ." climb as ".." does.
    if (part.find_first_not_of(". ") == std::string_view::npos || part.find(':') != std::string_view::npos) {
      return false;
    }
    if (end == std::string_view::npos) return true;
    stored.remove_prefix(end + 1);
  }
}

std::string PathInRecord(std::string_view base, std::string_view path) {
  std::string clean = CleanPath(path);
  const size_t below = BelowPrefix(CleanPath(base), clean);
  return below == 0 ? clean : clean.substr(below);
}

std::string PathFromRecord(std::string_view base, std::string_view stored) {
  if (IsAbsolutePath(stored)) return std::string(stored);
  std::string path = CleanPath(base);
  // Puts back the separator CleanPath took, so "C:\" and "a.jpg" give "C:\a.jpg".
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + std::string(stored);
}

bool LiesBelow(std::string_view base, std::string_view path) {
  return BelowPrefix(CleanPath(base), CleanPath(path)) != 0;
}

std::string FolderKeyOfFile(std::string_view stored) {
  const size_t slash = stored.find_last_of("\\/");
  if (slash == std::string_view::npos) return std::string();
  // For a file right below a root, the root's separator is kept: an empty key would mean the
  // record's own folder.
  return AsciiLower(CleanPath(stored.substr(0, slash == 0 ? 1 : slash)));
}

std::string FolderKey(std::string_view base, std::string_view folder) {
  // The base does not lie below itself, so PathInRecord would return it in full; the empty key
  // matches what FolderKeyOfFile gives for "a.jpg".
  if (CleanPath(base).size() > 0 && AsciiLower(CleanPath(base)) == AsciiLower(CleanPath(folder))) return std::string();
  return AsciiLower(PathInRecord(base, folder));
}

}  // namespace pictavo
