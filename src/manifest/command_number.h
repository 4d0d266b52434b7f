// Numbering of the manifest's command/action pairs.
#ifndef VORN_SRC_MANIFEST_COMMAND_NUMBER_H_
#define VORN_SRC_MANIFEST_COMMAND_NUMBER_H_

#include <string>

namespace nimbo_core_library {
namespace vorn {

// Numbering of pairs: the next pair gets one above the largest number found
// in the keys, 0 when none is larger than -1.
//
// A key containing "command" has its text from the eighth character on read
// as a number, else a key containing "action" from the seventh on; other keys
// are ignored. A number is read as atoi() reads it (leading white space, a
// sign, digits up to the first non-digit, no digits meaning 0), but without
// atoi's range limit: numbers are compared as decimal texts, so numbering
// goes on past 2147483647 instead of overflowing, never wraps to a negative
// number and never lands on an existing pair.
//
// Raises `next` (decimal text, "0" for a manifest without numbered keys) to
// one above the number in `key`, if that is larger. Folding every key of a
// manifest into "0" gives the number of its next pair.
void raiseNextCommandNumber(const std::string& key, std::string& next);

}  // namespace vorn
}  // namespace nimbo_core_library

#endif  // VORN_SRC_MANIFEST_COMMAND_NUMBER_H_
