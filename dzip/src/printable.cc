/*
 * Forwards to the platform layer's printableText(), so callers need only printable.h.
 */
#include "printable.h"

#include "platform/printable_text.h"

namespace dzip_writer {

std::string printable(const std::string& text) { return vorn_platform::printableText(text); }

}  // namespace dzip_writer
