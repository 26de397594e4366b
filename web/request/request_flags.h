#pragma once

#include <cstdint>
#include <string_view>

namespace pictavo {

// WinINet request flag values, spelled out so that this stays free of Windows headers.
inline constexpr std::uint32_t kFlagReload = 0x80000000;  // never from the cache
inline constexpr std::uint32_t kFlagNeedFile = 0x10;
inline constexpr std::uint32_t kFlagNoCookies = 0x80000;  // own cookie handling
inline constexpr std::uint32_t kFlagNoAutoRedirect = 0x200000;
inline constexpr std::uint32_t kFlagSecure = 0x800000;               // TLS
inline constexpr std::uint32_t kFlagIgnoreRedirectToHttps = 0x4000;  // http -> https followed

// The flags a request is opened with.
std::uint32_t RequestFlags(std::string_view url, bool sendCookiesPresent, bool noRedirect);

}  // namespace pictavo
