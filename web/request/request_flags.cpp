#include "web/request/request_flags.h"

namespace pictavo {
namespace {

bool StartsWithHttps(std::string_view url) {
    constexpr std::string_view kHttps = "https";
    if (url.size() < kHttps.size()) return false;
    for (std::size_t i = 0; i < kHttps.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kHttps[i]) return false;
    }
    return true;
}

}  // namespace

std::uint32_t RequestFlags(std::string_view url, bool sendCookiesPresent, bool noRedirect) {
    std::uint32_t flags = kFlagReload | kFlagNeedFile;
    if (sendCookiesPresent) flags |= kFlagNoCookies;
    if (noRedirect) flags |= kFlagNoAutoRedirect;
    flags |= StartsWithHttps(url) ? kFlagSecure : kFlagIgnoreRedirectToHttps;
    return flags;
}

}  // namespace pictavo
