// Naming the resolved entries: the name callback, the safety checks, one
// source per name, and no path both a file and a directory.
#ifndef DZIP_SRC_ITEMS_ENTRY_NAMING_H_
#define DZIP_SRC_ITEMS_ENTRY_NAMING_H_

#include <vector>

#include "dzip/archive_command.h"
#include "failure.h"
#include "items/entry.h"

namespace dzip_writer {

// Gives each entry its final name: what `callback` leaves in its buffer
// when one is set (a file so named is then stored as a plain readable file,
// 0644, whatever the mode of the file it comes from), the resolved name
// otherwise, both in the process's 8-bit text, then converted to the form
// stored (on Windows from the code page to UTF-8; a name that cannot be
// converted is refused). Every final name must pass checkEntryName(), two
// sources may not share one, and no name may be a file where another makes
// it a directory (FileDirectoryClashes). Returns false with `failure` set
// (DZIP_E_NAME_REFUSED or DZIP_E_NAME_CLASH) on the first problem.
bool nameEntries(ArchiveNameCallback callback, std::vector<Entry>& entries, Failure& failure);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_ENTRY_NAMING_H_
