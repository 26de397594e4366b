#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pictavo {

// Raw bytes as they come off the wire or go to a file: any length, zero bytes allowed.
// A std::string so that text and bytes move into each other without copying tricks;
// the alias says which of the two a signature means.
using Bytes = std::string;

// Bytes someone else owns: a Bytes, a picture the program carries, a test's buffer.
using ByteView = std::string_view;

// The view of a byte array the build embedded (those are unsigned char).
inline ByteView ViewOf(const unsigned char* data, std::size_t size) {
  return ByteView(reinterpret_cast<const char*>(data), size);
}

}  // namespace pictavo
