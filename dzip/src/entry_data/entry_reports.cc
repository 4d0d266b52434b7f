#include "entry_data/entry_reports.h"

namespace dzip_writer {

EntryReports::EntryReports(const std::vector<Entry>& entries, int level, bool encrypted, zip_source_t* output,
                           const ReadProgress& progress)
    : entries_(entries),
      methods_(entries.size(), level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE),
      encrypted_(encrypted),
      output_(output),
      progress_(progress),
      enabled_(progress.hook.installed()) {}

void EntryReports::dataOpened(const Entry& /*entry*/) {
  if (enabled_) dataStart_ = zip_source_tell_write(output_);
}

void EntryReports::dataWritten(const Entry& entry) {
  if (!enabled_) return;
  const std::size_t index = static_cast<std::size_t>(&entry - entries_.data());
  directoriesBefore(index);
  const zip_int64_t dataEnd = zip_source_tell_write(output_);
  const std::uint64_t stored =
      dataStart_ >= 0 && dataEnd >= dataStart_ ? static_cast<std::uint64_t>(dataEnd - dataStart_) : 0;
  report(entry, stored);
  next_ = index + 1;
  dataStart_ = -1;
}

void EntryReports::setMethod(const Entry& entry, int method) {
  methods_[static_cast<std::size_t>(&entry - entries_.data())] = method;
}

void EntryReports::finish() {
  if (enabled_) directoriesBefore(entries_.size());
}

void EntryReports::directoriesBefore(std::size_t end) {
  for (; next_ < end; ++next_)
    if (entries_[next_].directory) report(entries_[next_], 0);
}

void EntryReports::report(const Entry& entry, std::uint64_t storedSize) {
  dzip_progress counts = progress_.counts();
  counts.entry_name = entry.name.c_str();
  counts.entry_size = entry.directory ? 0 : entry.size;
  counts.entry_stored_size = storedSize;
  counts.entry_method =
      entry.directory ? ZIP_CM_STORE : methods_[static_cast<std::size_t>(&entry - entries_.data())];
  counts.entry_encrypted = encrypted_ && !entry.directory ? 1 : 0;
  progress_.hook(counts);
}

}  // namespace dzip_writer
