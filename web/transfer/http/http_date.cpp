#include "web/transfer/http/http_date.h"

#include <array>
#include <vector>

#include "web/transfer/http/decimal_digits.h"

namespace pictavo {
namespace {

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    const size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != '\t') ++at;
    if (at > start) words.push_back(text.substr(start, at - start));
  }
  return words;
}

// 1 to 12; the names are matched as written, as the grammar spells them.
std::optional<int> Month(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (name == kMonths[i]) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

bool IsDayName(std::string_view name) {
  if (name.size() < 3) return false;
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// "08:49:37"; a leap second's 60 is allowed.
bool ParseTime(std::string_view text, int* seconds) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  const std::optional<int> h = DecimalDigitsValue<int>(text.substr(0, 2), 2, 2);
  const std::optional<int> m = DecimalDigitsValue<int>(text.substr(3, 2), 2, 2);
  const std::optional<int> s = DecimalDigitsValue<int>(text.substr(6, 2), 2, 2);
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 60) return false;
  *seconds = *h * 3600 + *m * 60 + *s;
  return true;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int month, int year) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[static_cast<size_t>(month - 1)];
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysSinceEpoch(int year, int month, int day) {
  const int64_t y = month <= 2 ? year - 1 : year;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

std::optional<int64_t> Compose(std::optional<int> year, std::optional<int> month, std::optional<int> day,
                               int secondOfDay) {
  if (!year || !month || !day || *year < 1900 || *day < 1 || *day > DaysIn(*month, *year)) return std::nullopt;
  return DaysSinceEpoch(*year, *month, *day) * 86400 + secondOfDay;
}

}  // namespace

std::optional<int64_t> ParseHttpDate(std::string_view text) {
  const std::vector<std::string_view> words = Words(text);
  if (words.empty()) return std::nullopt;
  int seconds = 0;
  const std::string_view first = words[0];
  if (first.back() == ',' && IsDayName(first.substr(0, first.size() - 1))) {
    if (words.size() == 6 && words[5] == "GMT" && ParseTime(words[4], &seconds)) {
      return Compose(DecimalDigitsValue<int>(words[3], 4, 4), Month(words[2]), DecimalDigitsValue<int>(words[1], 2, 2),
                     seconds);
    }
    // "06-Nov-94": a two-digit year of the last century or this one, as such servers meant it.
    if (words.size() == 4 && words[3] == "GMT" && ParseTime(words[2], &seconds) && words[1].size() == 9 &&
        words[1][2] == '-' && words[1][6] == '-') {
      std::optional<int> year = DecimalDigitsValue<int>(words[1].substr(7), 2, 2);
      if (year) *year += *year < 70 ? 2000 : 1900;
      return Compose(year, Month(words[1].substr(3, 3)), DecimalDigitsValue<int>(words[1].substr(0, 2), 2, 2), seconds);
    }
    return std::nullopt;
  }
  if (words.size() == 5 && IsDayName(first) && ParseTime(words[3], &seconds)) {
    return Compose(DecimalDigitsValue<int>(words[4], 4, 4), Month(words[1]), DecimalDigitsValue<int>(words[2], 1, 2),
                   seconds);
  }
  return std::nullopt;
}

}  // namespace pictavo
