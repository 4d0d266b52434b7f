#include "archive/prepared_command.h"

#include <cstring>

namespace nimbo_core_library {
namespace vorn {

void prepareArchiveCommand(ArchiveCommand& command) {
  // memset rather than value-initialisation: padding bytes must be zero too.
  std::memset(&command, 0, sizeof command);
  command.recordSize = sizeof command;
  command.operation = DZIP_OPERATION_DEFAULT;
  command.compressionLevel = 5;
  command.option188 = 1;
}

void prepareAddItemsCommand(ArchiveCommand& command, const char* archiveName, const char* itemList) {
  prepareArchiveCommand(command);
  command.operation = DZIP_OPERATION_ADD_ITEMS;
  command.archiveName = archiveName;
  command.itemList = itemList;
  command.recurseDirectories = 1;
  command.option120 = 1;
  command.option158 = 1;
}

}  // namespace vorn
}  // namespace nimbo_core_library
