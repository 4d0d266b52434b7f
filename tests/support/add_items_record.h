// A command record for the writer filled by hand, as any caller of dzip()
// fills one: the values every add-items call of the package sets.
#ifndef VORN_TESTS_SUPPORT_ADD_ITEMS_RECORD_H_
#define VORN_TESTS_SUPPORT_ADD_ITEMS_RECORD_H_

#include <cstring>
#include <string>

#include "dzip/dzip.h"

namespace vorn_testing {

// All zero but the record size, the add-items operation, level 5, the
// directories recursed and offset 188's 1. The caller sets the archive,
// the item list and whatever else its call needs.
inline ArchiveCommand addItemsRecord() {
  ArchiveCommand record;
  std::memset(&record, 0, sizeof record);
  record.recordSize = sizeof record;
  record.operation = DZIP_OPERATION_ADD_ITEMS;
  record.compressionLevel = 5;
  record.recurseDirectories = 1;
  record.option188 = 1;
  return record;
}

// The same for adding the quoted `items` to `archive` at `level`,
// encrypted with `password` unless it is null; both strings must outlive
// the record.
inline ArchiveCommand addItemsRecord(const std::string& archive, const std::string& items, int level,
                                     const char* password) {
  ArchiveCommand record = addItemsRecord();
  record.archiveName = archive.c_str();
  record.itemList = items.c_str();
  record.compressionLevel = level;
  record.encrypt = password != nullptr ? 1 : 0;
  record.password = password;
  return record;
}

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_ADD_ITEMS_RECORD_H_
