// Text from outside the writer (paths, entry names) as its reasons show it.
#ifndef DZIP_SRC_PRINTABLE_H_
#define DZIP_SRC_PRINTABLE_H_

#include <string>

namespace dzip_writer {

// `text` with control bytes written as "\x1b" and the like
// (vorn_platform::printableText()), so that a reason printed on a terminal
// never sends terminal sequences and stays on one line.
std::string printable(const std::string& text);

}  // namespace dzip_writer

#endif  // DZIP_SRC_PRINTABLE_H_
