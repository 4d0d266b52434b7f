// The text of a list file (--files-from, --exclude-from) as the editors and
// shells of either system write it, made the process's own 8-bit text.
#ifndef VORN_PLATFORM_LIST_TEXT_H_
#define VORN_PLATFORM_LIST_TEXT_H_

#include <string>

#include "platform/failure.h"

namespace vorn_platform {

// Converts `bytes`, a list file's whole content, in place. A list that
// starts with a byte order mark is in that encoding: UTF-8 (EF BB BF),
// UTF-16 LE (FF FE) or UTF-16 BE (FE FF); the mark is dropped. On Windows
// such a list is converted to the ANSI code page, exactly; a list without a
// mark is taken to be in that code page already. On POSIX a UTF-8 list
// keeps its bytes, a UTF-16 list is converted to UTF-8 (the encoding of
// names there), and a list without a mark keeps its bytes. False, with
// `bytes` unspecified, when the list is not valid in its encoding or
// (Windows) holds a character the code page lacks: `failure` then says what
// is wrong as the end of a sentence about the list or a line ("has
// characters that code page 1252 lacks"), and `line` is the 1-based line it
// is on, or 0 when the fault is the list's as a whole.
bool listText(std::string& bytes, unsigned long& line, Failure& failure);

namespace detail {

// The encodings a byte order mark names.
enum class ListEncoding { kNone, kUtf8, kUtf16Le, kUtf16Be };

// The encoding `bytes` starts with the mark of, and that mark removed.
ListEncoding dropByteOrderMark(std::string& bytes);

// UTF-16 code units from the bytes of a UTF-16 list in the byte order
// given; false, with `line` and `failure` as listText() sets them, when the
// byte count is odd or a surrogate is unpaired.
bool utf16Units(const std::string& bytes, bool bigEndian, std::u16string& units, unsigned long& line,
                Failure& failure);

}  // namespace detail
}  // namespace vorn_platform

#endif  // VORN_PLATFORM_LIST_TEXT_H_
