/*
 * Combines the cookies a response set with those already kept. Items are compared by name,
 * received ones first, then filtered and rejoined without repeats.
 */
#include "web/text/cookies.h"

#include <unordered_set>
#include <vector>

#include "web/text/join_unique.h"
#include "web/text/text_find.h"
#include "web/text/text_primitives.h"

namespace pictavo {

std::string CookieName(std::string_view item) {
  const TextPos equals = Find(item, "=");
  // Find counts from 1, so equals - 1 bytes precede the "=": for "a=1" it returns 2 and the name
  // is one byte.
  return Trim(equals == kNotFound ? item : item.substr(0, static_cast<std::size_t>(equals - 1)));
}

std::string MergeCookies(std::string& cookies, std::string& receivedCookies) {
  cookies = RemoveSpaces(cookies);
  receivedCookies = RemoveSpaces(receivedCookies);

  // These views point into the two caller strings, so neither may change until `joined` has been
  // built.
  std::vector<std::string_view> merged = SplitViews(receivedCookies, ";");
  std::unordered_set<std::string> names;
  for (const std::string_view item : merged) names.insert(CookieName(item));
  for (const std::string_view item : SplitViews(cookies, ";")) {
    if (names.insert(CookieName(item)).second) merged.push_back(item);
  }

  constexpr std::string_view kDeleted = "=deleted";
  std::string joined;
  for (const std::string_view item : merged) {
    // Dropped only now, after its name has displaced the kept cookie: received "a=deleted" with
    // kept "a=1;b=2" leaves "b=2".
    if (item.size() >= kDeleted.size() && item.substr(item.size() - kDeleted.size()) == kDeleted) continue;
    joined.append(item).append("; ");
  }
  if (!joined.empty()) joined.resize(joined.size() - 2);

  cookies = JoinUnique(joined, "; ");
  return cookies;
}

}  // namespace pictavo
