// The one edge between the 8-bit texts the rest of the code holds (the
// process's ANSI code page, CP_ACP) and the UTF-16 of Windows' wide calls,
// which are the only file calls made below it. Private to the platform
// layer's Windows files.
#ifndef VORN_PLATFORM_WINDOWS_WIDE_TEXT_H_
#define VORN_PLATFORM_WINDOWS_WIDE_TEXT_H_

#include <string>

#include "windows/errno_from_last_error.h"

namespace vorn_platform {
namespace detail {

// CP_ACP to UTF-16. False when `text` is not valid in the code page.
bool widen(const std::string& text, std::wstring& wide);

// UTF-16 to CP_ACP, exactly: false when a character has no form of its own
// in the code page (no best-fit look-alike and no '?' is ever taken).
bool narrow(const std::wstring& wide, std::string& text);

// UTF-16 to CP_ACP for messages only: a character the code page lacks is
// written as "\u{" its code point in upper-case hex "}" ("\u{1F389}"), an
// unpaired surrogate likewise, so that the name is not lost. The escaping
// side of printableText() (printable_text.cc), which writeText() undoes for
// a console.
std::string narrowForMessage(const std::wstring& wide);

// UTF-16 to UTF-8 and back, exactly: false for an unpaired surrogate or
// malformed UTF-8.
bool toUtf8(const std::wstring& wide, std::string& utf8);
bool fromUtf8(const std::string& utf8, std::wstring& wide);

// The name to hand a wide file call for `path`: the path widened, and where
// its absolute form reaches MAX_PATH, that absolute form with the "\\?\"
// prefix (or "\\?\UNC\" for a share) that lifts the limit. False with errno
// set to EILSEQ when the path cannot be widened.
bool fileName(const std::string& path, std::wstring& name);

// Sets errno from GetLastError(), for callers that read errno as they do
// after the C library's calls (errno_from_last_error.h).
using ::vorn_platform::setErrnoFromLastError;

}  // namespace detail
}  // namespace vorn_platform

#endif  // VORN_PLATFORM_WINDOWS_WIDE_TEXT_H_
