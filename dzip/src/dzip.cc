// dzip(): reads the command record, resolves and names the items, and has
// them written by the archive writer. No exception leaves this file.
#include "dzip/dzip.h"

#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "archive/archive_command.h"
#include "archive_writer.h"
#include "entry_name.h"
#include "failure.h"
#include "item_list_parser.h"
#include "item_resolver.h"
#include "last_error.h"

namespace dzip_writer {

namespace {

// Gives each entry its final name: the callback's when one is set. Every
// name is checked, and two sources may not share one.
bool nameEntries(ArchiveNameCallback callback, std::vector<Entry>& entries, Failure& failure) {
  std::map<std::string, std::string> sourceOf;
  for (Entry& entry : entries) {
    if (callback != nullptr) {
      char buffer[kArchiveNameCapacity];
      if (entry.name.size() >= sizeof buffer)
        return failure.set(DZIP_E_NAME_REFUSED, inQuotes(entry.name) + " is too long for the name callback");
      std::memset(buffer, 0, sizeof buffer);
      std::memcpy(buffer, entry.name.data(), entry.name.size());
      if (callback(buffer, entry.source.c_str()) != 0)
        return failure.set(DZIP_E_NAME_REFUSED, "the name callback refused " + inQuotes(entry.source));
      const std::size_t length = strnlen(buffer, sizeof buffer);
      if (length == sizeof buffer)
        return failure.set(DZIP_E_NAME_REFUSED, "the name callback left no terminated name for " +
                                                    inQuotes(entry.source));
      entry.name.assign(buffer, length);
    }
    std::string why;
    if (!isSafeEntryName(entry.name, entry.directory, why))
      return failure.set(DZIP_E_NAME_REFUSED, "refusing to store " + inQuotes(entry.source) + " as " +
                                                  inQuotes(entry.name) + ": " + why);
    const auto inserted = sourceOf.emplace(entry.name, entry.source);
    if (!inserted.second)
      return failure.set(DZIP_E_NAME_CLASH, inQuotes(inserted.first->second) + " and " +
                                                inQuotes(entry.source) + " would both be stored as " +
                                                inQuotes(entry.name));
  }
  return true;
}

bool run(const ArchiveCommand* command, Failure& failure) {
  if (command == nullptr) return failure.set(DZIP_E_BAD_RECORD, "no command record");
  if (command->recordSize != sizeof(ArchiveCommand))
    return failure.set(DZIP_E_BAD_RECORD, "the command record's size field is " +
                                              std::to_string(command->recordSize) + ", not " +
                                              std::to_string(sizeof(ArchiveCommand)));
  if (command->operation != kArchiveOperationAddItems)
    return failure.set(DZIP_E_UNSUPPORTED, "operation " + std::to_string(command->operation) +
                                               " is not supported (only 4, add items)");
  if (command->compressionLevel < 0 || command->compressionLevel > 9)
    return failure.set(DZIP_E_UNSUPPORTED, "compression level " +
                                               std::to_string(command->compressionLevel) +
                                               " is not supported (0 to 9)");
  if (command->archiveName == nullptr || command->archiveName[0] == '\0')
    return failure.set(DZIP_E_ARCHIVE_NAME, "no archive name");
  if (command->encrypt != 0 && command->encrypt != 1)
    return failure.set(DZIP_E_UNSUPPORTED, "encryption mode " + std::to_string(command->encrypt) +
                                               " is not supported (0 or 1)");
  const bool encrypt = command->encrypt == 1;
  if (encrypt && (command->password == nullptr || command->password[0] == '\0'))
    return failure.set(DZIP_E_PASSWORD, "encryption asked for without a password");

  WriteRequest request;
  request.archive = command->archiveName;
  request.level = command->compressionLevel;
  request.password = encrypt ? command->password : nullptr;

  std::vector<std::string> paths;
  std::string why;
  if (!parseItemList(command->itemList == nullptr ? "" : command->itemList, paths, why))
    return failure.set(DZIP_E_ITEM_LIST, "malformed item list: " + why);
  if (!resolveItems(paths, command->recurseDirectories == 1, request.entries, failure)) return false;
  if (!nameEntries(command->nameCallback, request.entries, failure)) return false;
  return writeArchive(request, failure);
}

}  // namespace

}  // namespace dzip_writer

extern "C" int dzip(ArchiveCommand* command) {
  using namespace dzip_writer;
  Failure failure;
  try {
    if (run(command, failure)) failure = Failure();
  } catch (const std::bad_alloc&) {
    failure.set(DZIP_E_WRITE, "out of memory");
  } catch (const std::exception& error) {
    failure.set(DZIP_E_WRITE, error.what());
  } catch (...) {
    failure.set(DZIP_E_WRITE, "unexpected error");
  }
  setLastError(failure.reason);
  return failure.code;
}

extern "C" const char* dzip_last_error(void) { return dzip_writer::lastError(); }
