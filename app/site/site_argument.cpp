#include "app/site/site_argument.h"

#include <cctype>

namespace pictavo {
namespace {

bool IsHostCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.'; }

}  // namespace

std::optional<std::string> SiteOriginOf(std::string_view value) {
  std::string_view scheme;
  for (const std::string_view candidate : {std::string_view("http://"), std::string_view("https://")}) {
    if (value.size() < candidate.size()) continue;
    bool same = true;
    for (size_t i = 0; i < candidate.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(value[i])) == candidate[i];
    }
    if (same) scheme = candidate;
  }
  if (scheme.empty()) return std::nullopt;
  std::string_view rest = value.substr(scheme.size());
  // Only one slash goes; a second one fails the host or port check below.
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  const size_t colon = rest.find(':');
  const std::string_view host = rest.substr(0, colon);
  if (host.empty() || host.front() == '.' || host.front() == '-' || host.back() == '.' || host.back() == '-') {
    return std::nullopt;
  }
  for (const char c : host) {
    if (!IsHostCharacter(c)) return std::nullopt;
  }
  if (colon != std::string_view::npos) {
    const std::string_view port = rest.substr(colon + 1);
    // Five digits at most keep the number at 99999 or less, so it cannot overflow before the range
    // test.
    if (port.empty() || port.size() > 5) return std::nullopt;
    long number = 0;
    for (const char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 65535) return std::nullopt;
  }
  return std::string(scheme) + std::string(rest);
}

SiteChoice SiteChoiceOf(const std::vector<std::string>& arguments) {
  SiteChoice choice;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] != kSiteOption) continue;
    // Starting afresh lets a later bad option discard an earlier good origin.
    choice = SiteChoice{};
    if (i + 1 >= arguments.size()) {
      choice.bad = true;
      continue;
    }
    // The increment consumes the value, so in "--site --site" the second is a bad value, not
    // another option.
    choice.origin = SiteOriginOf(arguments[++i]);
    if (!choice.origin) {
      choice.bad = true;
      choice.badValue = arguments[i];
    }
  }
  return choice;
}

}  // namespace pictavo
