/*
 * Decides whether an entry's name may be stored and whether it can be flagged as UTF-8. One pass
 * over the name yields either an empty string or the reason for refusal, which checkEntryName()
 * turns into a failure naming source and entry. The UTF-8 checks are separate and refuse nothing
 * themselves.
 */
#include "items/name_checks.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/entry_names.h"
#include "platform/utf8.h"

namespace dzip_writer {

namespace {

// What makes `name` unsafe to store, or "" when nothing does. Looked at in
// place: every entry's name passes here.
std::string whatIsUnsafe(std::string_view name, bool directory) {
  // Comes first because name[0] and body.back() below need at least one character.
  if (name.empty() || (directory && name == "/")) return "the name is empty";
  if (name.size() > kMaxEntryNameLength)
    return "the name is longer than " + std::to_string(kMaxEntryNameLength) + " bytes";
  if (name.find('\0') != std::string_view::npos) return "the name holds a NUL byte";
  if (name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':'))
    return "the name is absolute";
  std::string_view body = name;
  if (directory) {
    if (body.back() != '/') return "a directory name must end with '/'";
    // Only one '/' comes off, so "a//" leaves "a/", whose last component is empty and is refused.
    body.remove_suffix(1);
  }
  std::string_view::size_type start = 0;
  while (true) {
    const std::string_view::size_type end = body.find_first_of("/\\", start);
    const std::string_view component = body.substr(start, end == std::string_view::npos ? end : end - start);
    if (component.empty() || component == "." || component == "..")
      return component.empty() ? "the name has an empty component"
                               : "the name has a '" + std::string(component) + "' component";
    if (end == std::string_view::npos) return "";
    // At most body.size(), which substr() still accepts: the file name "a/" gives start 2 and an
    // empty component, so it is refused.
    start = end + 1;
  }
}

}  // namespace

bool checkEntryName(const Entry& entry, Failure& failure) {
  const std::string why = whatIsUnsafe(entry.name(), entry.directory());
  if (why.empty()) return true;
  return failure.set(DZIP_E_NAME_REFUSED, "refusing to store " + quoted(entry.source()) + " as " +
                                              entryInQuotes(std::string(entry.name())) + ": " + why);
}

std::string entryInQuotes(const std::string& name) {
  return quoted(vorn_platform::entryNameForMessage(name));
}

bool mayBeFlaggedUtf8(const std::string& name) {
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up would compare below 0x20 without this.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return false;
  }
  return isValidUtf8(name);
}

bool isValidUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = vorn_platform::utf8CharacterLength(text, i);
    // Stopping here also keeps the loop from standing still on a zero step.
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace dzip_writer
