#pragma once

#include <string>
#include <string_view>

namespace pictavo {

// The name of one name=value cookie item: the text before its first "=" (the whole item
// when it has none), trimmed.
std::string CookieName(std::string_view item);

// Merges the cookies of a response into the cookies kept for a site. Both variables lose
// their spaces. A received cookie replaces the kept cookie of the same name (exact
// comparison); kept cookies that were not received follow the received ones; a cookie
// received with the value "deleted" is dropped. `cookies` becomes the merged text, items
// joined by "; " and each item only once, which is also returned.
std::string MergeCookies(std::string& cookies, std::string& receivedCookies);

}  // namespace pictavo
