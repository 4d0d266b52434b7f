// The package's side of the writer's command record: fresh records with the
// defaults every call starts from, the "add these items" record that both
// the package write and the manifest add hand to the writer, and the call.
#ifndef VORN_SRC_ARCHIVE_PREPARED_COMMAND_H_
#define VORN_SRC_ARCHIVE_PREPARED_COMMAND_H_

#include <string>

#include "dzip/archive_command.h"
#include "dzip/dzip.h"
#include "platform/failure.h"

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

// Calls the writer with `command` and the call's own `settings` (its
// threads and progress hook, dzip_call()). True when it returns 0;
// otherwise false with `failure` of the writer's kind (its DZIP_E_* code)
// and its reason (dzip_last_error()), or its code where it gave no reason.
bool runArchiveCommand(ArchiveCommand& command, const dzip_call_settings& settings,
                       vorn_platform::Failure& failure);

}  // namespace vorn
}  // namespace nimbo_core_library

#endif  // VORN_SRC_ARCHIVE_PREPARED_COMMAND_H_
