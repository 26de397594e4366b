// The platform-free half of the GBK handling: how any bytes are walked as GBK characters.
// The character starts found one by one from the front must be exactly those that
// IsCharStart names, a lead byte at the very end stands alone, and searching or cutting
// never splits a character the walk keeps whole.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/require.h"
#include "web/text/gbk_stepping.h"
#include "web/text/text_find.h"
#include "web/text/text_primitives.h"

using pictavo::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pictavo;
  FuzzedDataProvider input(data, size);
  const std::string sought = input.ConsumeRandomLengthString(8);
  const std::string text = input.ConsumeRemainingBytesAsString();

  std::vector<bool> starts(text.size() + 1, false);
  std::size_t at = 0;
  while (at < text.size()) {
    starts[at] = true;
    const std::size_t length = CharLengthAt(text, at);
    const bool lead = IsLeadByte(static_cast<unsigned char>(text[at]));
    Require(length == (lead && at + 1 < text.size() ? 2u : 1u));
    at += length;
  }
  Require(at == text.size());
  starts[at] = true;
  for (std::size_t i = 0; i < text.size(); ++i) Require(IsCharStart(text, i) == starts[i]);

  // A match starts on a character, and the text before it keeps every character whole.
  for (const bool ignoreCase : {false, true}) {
    const TextPos found = Find(text, sought, 1, ignoreCase);
    if (found == kNotFound) continue;
    Require(found >= 1 && static_cast<std::size_t>(found) <= text.size() + 1);
    Require(starts[static_cast<std::size_t>(found - 1)]);
  }

  const std::string lower = LowerCase(text);
  Require(lower.size() == text.size());
  // Only ASCII capitals standing as characters of their own change; trail bytes stay.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool single = starts[i] && CharLengthAt(text, i) == 1;
    Require(static_cast<unsigned char>(lower[i]) == (single ? AsciiLower(byte) : byte));
  }
  return 0;
}
