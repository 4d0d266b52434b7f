// Reading the item list of a command record.
#ifndef DZIP_SRC_ITEMS_ITEM_LIST_PARSER_H_
#define DZIP_SRC_ITEMS_ITEM_LIST_PARSER_H_

#include <string>
#include <vector>

#include "failure.h"

namespace dzip_writer {

// Splits `list` into paths. A list that begins with a quotation mark holds
// quoted paths separated by exactly one space; any other non-empty list is
// one bare path, spaces and all; an empty list holds nothing. Returns false,
// with DZIP_E_ITEM_LIST set in `failure` saying why, for a quoted list that
// does not parse (unbalanced quotes, an empty path, a quotation mark inside
// a path, anything but one space between items): the list is never guessed
// at.
bool parseItemList(const std::string& list, std::vector<std::string>& paths, Failure& failure);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_ITEM_LIST_PARSER_H_
