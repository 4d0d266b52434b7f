/*
 * Turns a text into seconds since 1970 in UTC, from either a decimal count or a calendar date.
 * parseTime() chooses the form by its shape and hands the text to parseEpochSeconds() or
 * parseDate(). Both write `seconds` only on success, so a refused text leaves the caller's value
 * alone.
 */
#include "source_date.h"

#include <cstddef>

namespace vorn_pack {

namespace {

// Reads exactly `count` digits at `at` into `value`.
bool digits(const std::string& text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table.
int daysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the date, in the proleptic Gregorian calendar.
std::int64_t daysSinceEpoch(int year, int month, int day) {
  // For 1972-03-01: 730 days for two years, 60 for January and a leap February, so 790.
  std::int64_t days = 0;
  for (int y = 1970; y < year; ++y) days += isLeapYear(y) ? 366 : 365;
  for (int m = 1; m < month; ++m) days += daysInMonth(year, m);
  return days + day - 1;
}

bool parseDate(const std::string& text, std::int64_t& seconds) {
  int year, month, day, hour = 0, minute = 0, second = 0;
  // The length test comes before text[4] and text[7] are read.
  if (!digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, month) ||
      text[7] != '-' || !digits(text, 8, 2, day))
    return false;
  std::size_t at = 10;
  if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
    if (!digits(text, at + 1, 2, hour) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !digits(text, at + 4, 2, minute))
      return false;
    at += 6;
    if (at < text.size() && text[at] == ':') {
      if (!digits(text, at + 1, 2, second)) return false;
      at += 3;
    }
  }
  if (at < text.size() && text[at] == 'Z') ++at;
  // Anything left over is refused, such as an hour without minutes or a zone offset.
  if (at != text.size()) return false;
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59)
    return false;
  // 1970-01-02T01:00:05 gives (1 * 24 + 1) * 3600 + 5 = 90005.
  seconds = ((daysSinceEpoch(year, month, day) * 24 + hour) * 60 + minute) * 60 + second;
  return true;
}

}  // namespace

bool parseEpochSeconds(const std::string& text, std::int64_t& seconds) {
  // kLatestTime has 12 digits, so the limit loses no valid number and keeps `value` from
  // overflowing.
  if (text.empty() || text.size() > 12) return false;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > kLatestTime) return false;
  seconds = value;
  return true;
}

bool parseTime(const std::string& text, std::int64_t& seconds) {
  if (!text.empty() && text[0] == '@') return parseEpochSeconds(text.substr(1), seconds);
  // Digits alone never have a '-' there, so no plain count is taken for a date.
  if (text.size() >= 10 && text[4] == '-') return parseDate(text, seconds);
  return parseEpochSeconds(text, seconds);
}

}  // namespace vorn_pack
