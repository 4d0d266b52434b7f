// The package's side of the writer's command record: fresh records with the
// defaults every call starts from, and the "add these items" record that
// both the package write and the manifest add hand to dzip().
#ifndef VORN_SRC_ARCHIVE_PREPARED_COMMAND_H_
#define VORN_SRC_ARCHIVE_PREPARED_COMMAND_H_

#include "dzip/archive_command.h"

namespace nimbo_core_library {
namespace vorn {

// Fills `command` with a fresh record: every byte zero, padding included,
// then the defaults (record size, operation 6, compression level 5,
// option188 = 1).
void prepareArchiveCommand(ArchiveCommand& command);

// Fills `command` with a fresh record that adds the items of `itemList` to
// the archive `archiveName`, trees included: operation 4, recursion, and
// option120 and option158 set to 1. No password and no name callback; the
// caller sets those. Both texts must live until dzip() returns.
void prepareAddItemsCommand(ArchiveCommand& command, const char* archiveName, const char* itemList);

}  // namespace vorn
}  // namespace nimbo_core_library

#endif  // VORN_SRC_ARCHIVE_PREPARED_COMMAND_H_
