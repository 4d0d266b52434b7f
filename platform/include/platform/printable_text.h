// Text from outside (file names, arguments) made safe to show in a message
// on a terminal or console.
#ifndef VORN_PLATFORM_PRINTABLE_TEXT_H_
#define VORN_PLATFORM_PRINTABLE_TEXT_H_

#include <string>

namespace vorn_platform {

// `text` with every byte that a terminal could act on instead of showing it
// written as "\x" and two lower-case hex digits ("\x1b" for ESC), so that a
// message holding a hostile name never sends terminal sequences, and stays
// on one line. Everywhere: the C0 controls 0x00-0x1F (tab and line ends
// included) and DEL 0x7F. On POSIX also the C1 controls: U+0080-U+009F in
// UTF-8 (C2 80-C2 9F), and single bytes 0x80-0x9F that are not part of a
// UTF-8 character, which Latin-1 terminals take as controls (0x9B is CSI).
// Windows shows text in the ANSI code page, where those bytes are
// characters or lead bytes, so there they are kept. Backslashes are kept as
// they are (they separate Windows paths). Escaping escaped text changes
// nothing. On Windows a name read from the system with a character the code
// page lacks reaches a message with that character written as "\u{" its
// code point in upper-case hex "}" ("\u{1F389}"), by the Windows side of
// this escaper; writeText() shows it as the character again on a console.
std::string printableText(const std::string& text);

// `text` as a message names it: escaped by printableText(), in single
// quotes ("cannot read 'a\x1b.txt'" for the name "a", ESC, ".txt"). Every
// message of every layer quotes a path, a name or an argument this way.
inline std::string quoted(const std::string& text) { return "'" + printableText(text) + "'"; }

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_PRINTABLE_TEXT_H_
