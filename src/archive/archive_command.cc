#include "archive/archive_command.h"

#include <cstring>

namespace nimbo_core_library {
namespace vorn {

void prepareArchiveCommand(ArchiveCommand& command) {
  // memset rather than value-initialisation: padding bytes must be zero too.
  std::memset(&command, 0, sizeof command);
  command.recordSize = sizeof command;
  command.operation = kArchiveOperationDefault;
  command.compressionLevel = 5;
  command.option188 = 1;
}

}  // namespace vorn
}  // namespace nimbo_core_library
