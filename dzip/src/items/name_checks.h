// Entry names: which may be stored, and whether they are UTF-8.
#ifndef DZIP_SRC_ITEMS_NAME_CHECKS_H_
#define DZIP_SRC_ITEMS_NAME_CHECKS_H_

#include <cstddef>
#include <string>

#include "failure.h"
#include "items/entry.h"

namespace dzip_writer {

// Names longer than this do not fit the 16-bit length field of a ZIP entry.
constexpr std::size_t kMaxEntryNameLength = 65535;

// True when the entry's name is safe to store: not empty, not absolute (no
// leading '/' or '\', no drive letter), no empty, "." or ".." component (with
// '/' and '\' both taken as separators, as Windows readers do), no NUL, and
// not longer than kMaxEntryNameLength; a directory's name ends with one '/'.
// Otherwise false, with DZIP_E_NAME_REFUSED set in `failure` naming the
// source, the name and what is wrong.
bool checkEntryName(const Entry& entry, Failure& failure);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(const std::string& text);

// True when a name may be stored flagged as UTF-8: well-formed UTF-8 with
// no control byte 0x01-0x1F other than tab, LF and CR. libzip refuses other
// control bytes in a name flagged UTF-8 (and refuses to open an archive
// holding one), so such a name is stored as its bytes, unflagged, as zip
// stores names.
bool mayBeFlaggedUtf8(const std::string& name);

// An entry name in quotes as reasons show it: in the same 8-bit text as the
// paths beside it (on Windows the code page, not the UTF-8 stored).
std::string entryInQuotes(const std::string& name);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_NAME_CHECKS_H_
