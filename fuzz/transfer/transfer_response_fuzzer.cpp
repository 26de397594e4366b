// What a server sends back to the transfer service: the response head, the chunked
// framing of the body, Location targets and a body followed to its picture's end. Hostile
// bytes must give a refusal, never a crash; a body judged in pieces as it is whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/transfer/http/chunked_body_decoder.h"
#include "web/transfer/http/http_address.h"
#include "web/transfer/http/http_response_head.h"
#include "web/transfer/http/picture_end.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t headLength = pictavo::ResponseHeadLength(input);
  const std::string_view head = headLength ? input.substr(0, headLength) : input;
  if (auto parsed = pictavo::ParseResponseHead(head)) {
    if (parsed->contentRange) {
      if (parsed->contentRange->last < parsed->contentRange->first) __builtin_trap();
    }
    static const pictavo::HttpAddress base = *pictavo::ParseHttpAddress("http://host:81/dir/pic.jpg");
    (void)pictavo::ResolveLocation(base, parsed->location);
    // A wait is never negative, whatever the dates say.
    if (const auto wait = parsed->RetryAfterMs(784111777); wait && *wait < 0) __builtin_trap();
  }
  // The body in pieces whose sizes come from the first byte.
  const std::string_view body = input.substr(headLength);
  const size_t piece = size ? 1 + data[0] % 17 : 1;
  pictavo::ChunkedBodyDecoder decoder;
  std::string out;
  for (size_t at = 0; at < body.size(); at += piece) {
    if (decoder.Feed(body.substr(at, piece), out) != pictavo::ChunkedBodyDecoder::Result::kMore) break;
  }
  if (out.size() > body.size()) __builtin_trap();
  pictavo::PictureEnd whole;
  pictavo::PictureEnd inPieces;
  whole.Add(body);
  for (size_t at = 0; at < body.size(); at += piece) inPieces.Add(body.substr(at, piece));
  if (whole.CutBeforePictureEnd() != inPieces.CutBeforePictureEnd()) __builtin_trap();
  (void)pictavo::ParseHttpAddress(input);
  return 0;
}
