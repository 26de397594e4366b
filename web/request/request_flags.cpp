#include "web/request/request_flags.h"

#include "web/text/text_primitives.h"

namespace pictavo {

std::uint32_t RequestFlags(std::string_view url, bool sendCookiesPresent, bool noRedirect) {
  std::uint32_t flags = kFlagReload | kFlagNeedFile;
  if (sendCookiesPresent) flags |= kFlagNoCookies;
  if (noRedirect) flags |= kFlagNoAutoRedirect;
  flags |= LowerCase(Left(url, 5)) == "https" ? kFlagSecure : kFlagIgnoreRedirectToHttps;
  return flags;
}

}  // namespace pictavo
