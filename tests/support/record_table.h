// The command records the package code hands the writer, byte for byte:
// every byte of a recorded call against the record the package write or
// the manifest add must give, zero wherever no field is set. Pointers are
// compared for being set or null; the texts they point to are checked
// apart (RecordedCall keeps copies).
#ifndef VORN_TESTS_SUPPORT_RECORD_TABLE_H_
#define VORN_TESTS_SUPPORT_RECORD_TABLE_H_

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "support/recording_dzip.h"

namespace vorn_testing {

// What a caller of the package interface chose for the call.
struct ExpectedRecord {
  bool manifestAdd = false;  // the second call, which adds "info.dat"
  bool password = false;     // the package write of a package with a password
  int level = 5;             // set only through File::compressionLevel()
  bool keepPaths = false;    // set only through File::keepPaths()
};

inline ::testing::AssertionResult recordAsTable(const RecordedCall& call, const ExpectedRecord& expected) {
  ArchiveCommand table;
  std::memset(&table, 0, sizeof table);
  table.recordSize = sizeof table;
  table.operation = 4;
  table.archiveName = call.record.archiveName;
  table.itemList = call.record.itemList;
  table.compressionLevel = expected.level;
  table.recurseDirectories = 1;
  table.keepPaths = expected.keepPaths ? 1 : 0;
  table.option120 = 1;
  if (expected.password) {
    table.encrypt = 1;
    table.password = call.record.password;
  }
  table.option158 = 1;
  if (expected.manifestAdd) table.nameCallback = call.record.nameCallback;
  table.option188 = 1;

  std::ostringstream problems;
  if (call.record.archiveName == nullptr) problems << " no archive name;";
  if (call.record.itemList == nullptr) problems << " no item list;";
  if (expected.password && call.record.password == nullptr) problems << " no password;";
  if (expected.manifestAdd && call.record.nameCallback == nullptr) problems << " no name callback;";
  const auto* want = reinterpret_cast<const unsigned char*>(&table);
  for (std::size_t i = 0; i < sizeof table && i < call.bytes.size(); ++i)
    if (call.bytes[i] != want[i])
      problems << " byte " << i << " is " << static_cast<int>(call.bytes[i]) << ", not "
               << static_cast<int>(want[i]) << ";";
  if (call.bytes.size() != sizeof table) problems << " " << call.bytes.size() << " bytes;";
  if (problems.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the record differs from the table:" << problems.str();
}

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_RECORD_TABLE_H_
