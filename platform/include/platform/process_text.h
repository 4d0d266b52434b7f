// The texts a program gets and gives: its arguments, its environment, its
// messages. Inside, texts are 8-bit: bytes on POSIX, the process's ANSI code
// page on Windows, where arguments and environment are read as UTF-16 and
// converted exactly, and messages go to a console as UTF-16.
#ifndef VORN_PLATFORM_PROCESS_TEXT_H_
#define VORN_PLATFORM_PROCESS_TEXT_H_

#include <cstdio>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace vorn_platform {

// The program's arguments, the program's own name first: `argv` as it is on
// POSIX; on Windows the command line (GetCommandLineW()) split as the C
// library splits it and converted to the code page. False, with `failure`
// naming the argument, when one has no exact form in the code page.
bool commandLineArguments(int argc, char** argv, std::vector<std::string>& arguments, Failure& failure);

enum class Variable {
  kUnset,
  kSet,
  kUnrepresentable,  // set, with characters the code page lacks (Windows)
};

// The environment variable `name`, with its value in `value` when kSet.
Variable environmentVariable(const std::string& name, std::string& value);

// Writes `text` to `stream`: on Windows to a console as UTF-16, elsewhere in
// the console's output code page where the process has a console, else in
// the ANSI code page; on POSIX as it is.
void writeText(std::FILE* stream, const std::string& text);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_PROCESS_TEXT_H_
