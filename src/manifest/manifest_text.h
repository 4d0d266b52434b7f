// The bytes of "info.dat", and which entries it can carry.
#ifndef VORN_SRC_MANIFEST_MANIFEST_TEXT_H_
#define VORN_SRC_MANIFEST_MANIFEST_TEXT_H_

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace nimbo_core_library {
namespace vorn {

// Why the entry `key` = `value` cannot be stored as one "key:value" line, or
// null when it can. A reader splits the file at line breaks and each line at
// its first colon, so a key must be non-empty and hold no colon, CR or LF,
// and a value no CR or LF; neither may hold a NUL byte, where a reader that
// takes lines as C strings would end the text. Colons in values are fine.
const char* whyNotStorable(const std::string& key, const std::string& value) noexcept;

// Writes one line per entry in key order to `out`: the key, ':', the value
// and CR LF; every byte is kept, and no entries write nothing. False, with
// errno set, when a write fails. REQUIRES: every entry is storable.
bool writeManifestText(const std::map<std::string, std::string>& entries, std::FILE* out);

// The size of what writeManifestText() writes for `entries`.
std::uint64_t manifestTextSize(const std::map<std::string, std::string>& entries) noexcept;

}  // namespace vorn
}  // namespace nimbo_core_library

#endif  // VORN_SRC_MANIFEST_MANIFEST_TEXT_H_
