// Drives the text helpers with arbitrary bytes: nothing may crash or loop, positions stay in
// range, the search agrees with a plain character walk, and pieces come from the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/require.h"
#include "tests/web/text/reference_find.h"
#include "web/text/cookies.h"
#include "web/text/extract_between.h"
#include "web/text/header_value.h"
#include "web/text/join_unique.h"
#include "web/text/text_primitives.h"
#include "web/text/url_parts.h"

namespace {

using pictavo::fuzz::Require;

bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

std::string Join(const std::vector<std::string>& pieces, const std::string& separator) {
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) joined += (i ? separator : "") + pieces[i];
  return joined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pictavo;
  FuzzedDataProvider input(data, size);
  const bool ignoreCase = input.ConsumeBool();
  const auto start = input.ConsumeIntegralInRange<TextPos>(-2, 600);
  const std::string first = input.ConsumeRandomLengthString(24);
  const std::string second = input.ConsumeRandomLengthString(24);
  const std::string text = input.ConsumeRemainingBytesAsString();
  const auto textSize = static_cast<TextPos>(text.size());

  const TextPos found = Find(text, first, start, ignoreCase);
  Require(found == reference::Find(text, first, start, ignoreCase));
  Require(found == kNotFound || (found >= 1 && found <= textSize));
  Require(FindLast(text, first, ignoreCase) == reference::FindLast(text, first, ignoreCase));

  const std::vector<std::string> pieces = Split(text, first);
  if (text.empty()) {
    Require(pieces.empty());
  } else if (!first.empty()) {
    // Joined again they give the text, less a final separator.
    const std::string joined = Join(pieces, first);
    Require(joined == text || joined + first == text);
  }

  const std::string between = ExtractBetween(text, first, second);
  Require(between.empty() || Contains(text, first + between + second));
  std::vector<std::string> matches;
  const std::string firstMatch = ExtractBetween(text, first, second, true, &matches);
  Require(matches.size() <= text.size() + 1);
  for (const std::string& match : matches) Require(Contains(text, match));
  Require(firstMatch == (matches.empty() ? std::string() : matches.front()));

  Require(Contains(text, HeaderValue(text)));
  Require(Contains(text, Trim(text)));
  Require(LowerCase(text).size() == text.size());
  const std::string path = UrlPath(text);
  Require(path == "/" || (path[0] == '/' && text.size() >= path.size() &&
                          text.compare(text.size() - path.size(), path.size(), path) == 0));
  Require(UrlPort(text) >= 0);
  const std::string host = UrlHost(text, true);
  Require(UrlHost(text).size() <= host.size());

  std::string cookies = first + text;
  std::string received = second;
  const std::string merged = MergeCookies(cookies, received);
  Require(merged == cookies);
  // No cookie item comes twice. A lead byte at the end of an item takes the "; " after it
  // as its trail byte, so only text without such bytes splits back into the same items.
  if (std::none_of(merged.begin(), merged.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    std::vector<std::string> items = Split(merged, "; ");
    std::sort(items.begin(), items.end());
    Require(std::adjacent_find(items.begin(), items.end()) == items.end());
  }
  Require(RemoveSpaces(received) == received);
  return 0;
}
