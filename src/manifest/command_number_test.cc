#include "manifest/command_number.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>

namespace nimbo_core_library {
namespace vorn {
namespace {

// The number of the next pair for a whole manifest, rescanning every key.
std::string nextCommandNumber(const std::map<std::string, std::string>& entries) {
  std::string next = "0";
  for (const auto& entry : entries) raiseNextCommandNumber(entry.first, next);
  return next;
}

struct Case {
  std::initializer_list<const char*> keys;
  const char* next;
};

const Case kCases[] = {
    {{}, "0"},
    {{"registry-key", "free"}, "0"},
    {{"command0", "action0"}, "1"},
    {{"command10", "action3"}, "11"},
    {{"action7"}, "8"},
    {{"commandX"}, "1"},    // no digits count as 0
    {{"subcommand"}, "1"},  // "and" after seven characters: 0
    {{"command"}, "1"},
    {{"command-5"}, "0"},  // negative never lowers the number below 0
    {{"command-0"}, "1"},
    {{"command+4"}, "5"},
    {{"command \t12x"}, "13"},  // leading white space, digits up to a non-digit
    {{"command 0012"}, "13"},
    {{"command- 5"}, "1"},           // a sign must touch its digits
    {{"xcommand9"}, "1"},            // seven characters skipped from the start: "d9"
    {{"transaction5"}, "1"},         // contains "action": from the seventh on, "tion5"
    {{"action2", "command1"}, "3"},  // the larger of both kinds
    {{"command2147483646"}, "2147483647"},
    {{"command2147483647"}, "2147483648"},  // past the 32-bit range, no wrap
    {{"command99999999999999999999"}, "100000000000000000000"},
};

TEST(CommandNumberTest, NextNumberFollowsTheLargestFound) {
  for (const Case& c : kCases) {
    std::map<std::string, std::string> entries;
    std::string shown;
    for (const char* key : c.keys) entries[key] = "v", shown += std::string(key) + " ";
    EXPECT_EQ(nextCommandNumber(entries), c.next) << "keys: " << shown;
  }
}

}  // namespace
}  // namespace vorn
}  // namespace nimbo_core_library
