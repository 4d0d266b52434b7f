#include "manifest/command_number.h"

#include <cstddef>

namespace nimbo_core_library {
namespace vorn {

namespace {

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the text from `from` on as atoi() would. Returns false for a number
// below zero; otherwise sets `digits` to its decimal text without leading
// zeros ("0" for zero).
bool readNonNegative(const std::string& text, std::size_t from, std::string& digits) {
  std::size_t i = from;
  while (i < text.size() && isCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  while (i < text.size() && text[i] == '0') ++i;
  const std::size_t first = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  digits = text.substr(first, i - first);
  if (digits.empty()) digits = "0";  // no digits, or only zeros: 0, also "-0"
  return !(negative && digits != "0");
}

bool lessThan(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::string incremented(std::string digits) {
  std::size_t i = digits.size();
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) return '1' + digits;
  ++digits[i - 1];
  return digits;
}

}  // namespace

void raiseNextCommandNumber(const std::string& key, std::string& next) {
  static const std::string kCommand = "command";
  static const std::string kAction = "action";
  std::size_t from;
  if (key.find(kCommand) != std::string::npos)
    from = kCommand.size();
  else if (key.find(kAction) != std::string::npos)
    from = kAction.size();
  else
    return;
  std::string number;
  if (!readNonNegative(key, from, number)) return;
  number = incremented(number);
  if (lessThan(next, number)) next = number;
}

}  // namespace vorn
}  // namespace nimbo_core_library
