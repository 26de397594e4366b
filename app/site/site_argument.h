#pragma once
// The command line's "--site http[s]://host[:port]": the avatar site for this run instead
// of the one the program was built for. Nothing of it is stored. Platform-free.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

inline constexpr std::string_view kSiteOption = "--site";
inline constexpr std::string_view kSiteOriginForm = "http[s]://host[:port]";

// The origin in `value` ("http://" or "https://", a host of letters, digits, "-" and ".", an optional
// port 1-65535, nothing after it but an optional "/"), without the "/"; nullopt for
// anything else.
std::optional<std::string> SiteOriginOf(std::string_view value);

struct SiteChoice {
  std::optional<std::string> origin;  // the "--site" value when one was given and is good
  bool bad = false;                   // "--site" was given without a good value
  std::string badValue;               // what was given instead (empty when nothing was)
};

// Looks for "--site VALUE" among the arguments (without the program's own name); other
// arguments are left alone. The last "--site" counts.
SiteChoice SiteChoiceOf(const std::vector<std::string>& arguments);

}  // namespace pictavo
