#include "entry_data/entry_reports.h"

namespace dzip_writer {

namespace {

// What AES-256 adds to an entry's data: a 16-byte salt, the 2-byte password
// check and the 10-byte authentication code.
constexpr std::uint64_t kAesOverhead = 16 + 2 + 10;

}  // namespace

EntryReports::EntryReports(const std::vector<Entry>& entries, int level, bool encrypted, zip_source_t* output,
                           ReadProgress& progress)
    : entries_(entries),
      methods_(entries.size(), level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE),
      encrypted_(encrypted),
      output_(output),
      progress_(progress),
      enabled_(progress.hook.installed() || (progress.call != nullptr && progress.call->hasHook())) {}

void EntryReports::dataOpened(const Entry& entry) {
  if (!enabled_) return;
  dataStart_ = zip_source_tell_write(output_);
  progress_.writing = entry.name().data();
}

void EntryReports::dataWritten(const Entry& entry) {
  if (!enabled_) return;
  const std::size_t index = static_cast<std::size_t>(&entry - entries_.data());
  entriesWithoutDataBefore(index);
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
  if (enabled_) entriesWithoutDataBefore(entries_.size());
}

// Directories have no data, and a link's target text is handed to libzip
// as text (entry_data/text_source.h), whose source reports nothing: both
// are reported in their place in the order, before the next entry whose
// data is written.
void EntryReports::entriesWithoutDataBefore(std::size_t end) {
  for (; next_ < end; ++next_) {
    const Entry& entry = entries_[next_];
    if (entry.directory()) report(entry, 0);
    if (entry.link()) report(entry, entry.status.size + (encrypted_ ? kAesOverhead : 0));
  }
}

void EntryReports::report(const Entry& entry, std::uint64_t storedSize) {
  dzip_progress counts = progress_.counts();
  counts.entry_name = entry.name().data();
  counts.entry_size = entry.directory() ? 0 : entry.status.size;
  counts.entry_stored_size = storedSize;
  counts.entry_method = entry.directory() || entry.link()
                            ? ZIP_CM_STORE
                            : methods_[static_cast<std::size_t>(&entry - entries_.data())];
  counts.entry_encrypted = encrypted_ && !entry.directory() ? 1 : 0;
  ++progress_.entriesDone;
  if (entry.directory() || entry.link()) progress_.writing = entry.name().data();
  progress_.hook(counts);
}

}  // namespace dzip_writer
