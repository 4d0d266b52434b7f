#include "archive/prepared_command.h"

#include <cstring>

namespace nimbo_core_library {
namespace vorn {

void prepareArchiveCommand(ArchiveCommand& command) {
  // memset rather than value-initialisation: padding bytes must be zero too.
  std::memset(&command, 0, sizeof command);
  command.recordSize = sizeof command;
  command.operation = DZIP_OPERATION_DEFAULT;
  command.compressionLevel = DZIP_DEFAULT_LEVEL;
  command.option188 = 1;
}

void prepareAddItemsCommand(ArchiveCommand& command, const char* archiveName, const char* itemList) {
  // Has to come first: it zeroes the whole record and would wipe fields set earlier.
  prepareArchiveCommand(command);
  command.operation = DZIP_OPERATION_ADD_ITEMS;
  command.archiveName = archiveName;
  command.itemList = itemList;
  command.recurseDirectories = 1;
  command.option120 = 1;
  command.option158 = 1;
}

bool runArchiveCommand(ArchiveCommand& command, const dzip_call_settings& settings,
                       vorn_platform::Failure& failure) {
  const int code = dzip_call(&command, &settings);
  if (code == 0) return true;
  const char* why = dzip_last_error();
  return failure.set(code, why != nullptr && why[0] != '\0'
                               ? why
                               : "the archive writer failed with code " + std::to_string(code));
}

}  // namespace vorn
}  // namespace nimbo_core_library
