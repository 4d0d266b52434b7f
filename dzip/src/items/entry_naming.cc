#include "items/entry_naming.h"

#include <cstring>
#include <string>
#include <string_view>

#include "items/name_checks.h"
#include "items/name_clash.h"
#include "platform/entry_names.h"

namespace dzip_writer {

namespace {

// Runs the callback over the entry's name; false when it refused the name
// or left no terminated name in its buffer.
bool callBack(ArchiveNameCallback callback, Entry& entry, Failure& failure) {
  char buffer[DZIP_NAME_CAPACITY];
  if (entry.name().size() >= sizeof buffer)
    return failure.set(DZIP_E_NAME_REFUSED,
                       quoted(std::string(entry.name())) + " is too long for the name callback");
  std::memset(buffer, 0, sizeof buffer);
  std::memcpy(buffer, entry.name().data(), entry.name().size());
  if (callback(buffer, entry.source().c_str()) != 0)
    return failure.set(DZIP_E_NAME_REFUSED, "the name callback refused " + quoted(entry.source()));
  const std::size_t length = strnlen(buffer, sizeof buffer);
  if (length == sizeof buffer)
    return failure.set(DZIP_E_NAME_REFUSED,
                       "the name callback left no terminated name for " + quoted(entry.source()));
  entry.setName(std::string_view(buffer, length));
  // A file stored under the name the callback gives is the caller's own
  // content (the manifest, from a private temporary file), not a file of
  // the user's whose mode means something: it is stored as a plain
  // readable file.
  if (!entry.directory() && !entry.link()) entry.status.permissions = 0644, entry.status.readOnly = false;
  return true;
}

// The name as the archive stores it (UTF-8 on Windows, from the code page).
// A name that cannot be converted is refused, never stored mangled.
bool toStoredName(Entry& entry, Failure& failure) {
  std::string stored;
  const std::string name(entry.name());
  if (!vorn_platform::entryNameFromNative(name, stored))
    return failure.set(DZIP_E_NAME_REFUSED, "refusing to store " + quoted(entry.source()) + " as " +
                                                quoted(name) + ": the name cannot be converted to UTF-8");
  entry.setName(stored);
  return true;
}

}  // namespace

bool nameEntries(ArchiveNameCallback callback, std::vector<Entry>& entries, Failure& failure) {
  // Two sources of one name, and names that clash, told by one look at
  // the names so far (the entries' sources stay put meanwhile).
  FileDirectoryClashes clashes;
  for (Entry& entry : entries) {
    if (callback != nullptr && !callBack(callback, entry, failure)) return false;
    if (!toStoredName(entry, failure) || !checkEntryName(entry, failure)) return false;
    if (!clashes.join(entry.name(), entry.source(), failure)) return false;
  }
  return true;
}

}  // namespace dzip_writer
