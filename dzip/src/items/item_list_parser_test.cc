/*
 * Runs one table of lists through parseItemList() and compares the paths for lists that parse, the
 * failure code and reason for those that do not. The content of `paths` is not compared after a
 * failure, when it may still hold items read before the bad byte.
 */
#include "items/item_list_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dzip_writer {
namespace {

struct Case {
  const char* list;
  bool parses;
  std::vector<std::string> paths;
};

const Case kCases[] = {
    {"", true, {}},
    {"/tmp/manifest file.tmp", true, {"/tmp/manifest file.tmp"}},  // bare: one path
    {"plain", true, {"plain"}},
    {"\"a\"", true, {"a"}},
    {"\"a b\" \"c\"", true, {"a b", "c"}},
    {"\"x\" \"x\"", true, {"x", "x"}},
    {"\"trailing space \" \" leading\"", true, {"trailing space ", " leading"}},
    {"\"a", false, {}},  // unbalanced
    {"\"a\" \"b", false, {}},
    {"\"\"", false, {}},            // empty path
    {"\"a\"\"b\"", false, {}},      // no separator
    {"\"a\"  \"b\"", false, {}},    // two spaces
    {"\"a\" ", false, {}},          // trailing space
    {"\"a\" b", false, {}},         // unquoted second item
    {"\"a\"b\" \"c\"", false, {}},  // a quotation mark inside a path
    {"\"a\"\t\"b\"", false, {}},
};

TEST(ItemListParserTest, ReadsBothFormsAndRefusesWhatDoesNotParse) {
  for (const Case& c : kCases) {
    // Starts non-empty so that a parse which did not clear `paths` would show, even for the empty
    // list, which adds nothing.
    std::vector<std::string> paths{"stale"};
    Failure failure;
    EXPECT_EQ(parseItemList(c.list, paths, failure), c.parses) << c.list;
    if (c.parses) {
      EXPECT_EQ(paths, c.paths) << c.list;
    } else {
      EXPECT_EQ(failure.code, DZIP_E_ITEM_LIST) << c.list;
      EXPECT_FALSE(failure.reason.empty()) << c.list;
    }
  }
}

}  // namespace
}  // namespace dzip_writer
