// EntryReports: tells the progress hook about each entry of one dzip() call
// once libzip has written it, with what its data takes in the archive, and
// keeps the count of entries written and the name of the one being written
// for the call's own hook.
// libzip writes an entry's data between opening and closing its source, so
// the archive's write position at those two moments brackets it.
#ifndef DZIP_SRC_ENTRY_DATA_ENTRY_REPORTS_H_
#define DZIP_SRC_ENTRY_DATA_ENTRY_REPORTS_H_

#include <zip.h>

#include <cstddef>
#include <vector>

#include "entry_data/read_progress.h"
#include "items/entry.h"

namespace dzip_writer {

class EntryReports {
 public:
  // Reports the entries of `entries`, in that order, stored with `level`
  // and, when `encrypted`, AES. `output` is the archive's own source, asked
  // for its write position. Does nothing when `progress` has no hook, of
  // the process or of the call.
  EntryReports(const std::vector<Entry>& entries, int level, bool encrypted, zip_source_t* output,
               ReadProgress& progress);
  EntryReports(const EntryReports&) = delete;
  EntryReports& operator=(const EntryReports&) = delete;

  // Called, on the thread writing the archive, when the source of `entry`'s
  // data is opened and when it is closed having handed over all of it.
  void dataOpened(const Entry& entry);
  void dataWritten(const Entry& entry);

  // The method `entry` is stored with, where it is not the call's own
  // (stored because deflate would not make it smaller, say).
  void setMethod(const Entry& entry, int method);

  // Reports the entries without data (directories, links) after the last
  // file, once all is written.
  void finish();

 private:
  // Reports the entries without data of our own before `end`.
  void entriesWithoutDataBefore(std::size_t end);
  void report(const Entry& entry, std::uint64_t storedSize);

  const std::vector<Entry>& entries_;
  std::vector<int> methods_;  // by entry
  const bool encrypted_;
  zip_source_t* const output_;
  ReadProgress& progress_;
  const bool enabled_;
  std::size_t next_ = 0;  // the first entry not yet reported
  zip_int64_t dataStart_ = -1;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_ENTRY_REPORTS_H_
