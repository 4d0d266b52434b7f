/*
 * Copies out the text between each pair of quotation marks, left to right, and stops at the first
 * byte that breaks the form. Paths read before that point stay in `paths`, so a caller must go by
 * the result.
 */
#include "items/item_list_parser.h"

namespace dzip_writer {

namespace {

bool malformed(const std::string& why, Failure& failure) {
  return failure.set(DZIP_E_ITEM_LIST, "malformed item list: " + why);
}

}  // namespace

bool parseItemList(const std::string& list, std::vector<std::string>& paths, Failure& failure) {
  paths.clear();
  if (list.empty()) return true;
  if (list[0] != '"') {
    paths.push_back(list);
    return true;
  }
  std::string::size_type at = 0;
  while (true) {
    // Here list[at] is the opening quotation mark of an item.
    const std::string::size_type close = list.find('"', at + 1);
    if (close == std::string::npos)
      return malformed("unbalanced quotation mark at byte " + std::to_string(at), failure);
    if (close == at + 1) return malformed("empty path at byte " + std::to_string(at), failure);
    paths.push_back(list.substr(at + 1, close - at - 1));
    // With `"a" "b"`, `close` is 2 and `at` moves to 3, the space, then below to 4, the second
    // opening mark.
    at = close + 1;
    if (at == list.size()) return true;
    if (list[at] != ' ' || at + 1 == list.size() || list[at + 1] != '"')
      return malformed("expected one space and a quoted path at byte " + std::to_string(at) +
                           " (a path cannot hold a quotation mark)",
                       failure);
    ++at;
  }
}

}  // namespace dzip_writer
