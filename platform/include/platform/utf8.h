// UTF-8 as the writer checks names and the messages escape text: one
// well-formed character at a time. The same on every system.
#ifndef VORN_PLATFORM_UTF8_H_
#define VORN_PLATFORM_UTF8_H_

#include <cstddef>
#include <string>

namespace vorn_platform {

// The length (1 to 4) of the well-formed UTF-8 character that starts at
// `at` in `text`, or 0 when none does: a stray continuation byte, a
// truncated sequence, an overlong form, a surrogate or a code point past
// U+10FFFF. `at` must be less than `text.size()`.
std::size_t utf8CharacterLength(const std::string& text, std::size_t at);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_UTF8_H_
