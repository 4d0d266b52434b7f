#include "package/package_progress.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/entry_names.h"
#include "platform/printable_text.h"

namespace nimbo_core_library {
namespace vorn {

namespace {

std::uint32_t asCount(std::uint64_t count) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

PackageProgress::PackageProgress(const Report& report, bool manifest, std::uint64_t manifestBytes)
    : report_(report), manifest_(manifest), manifestBytes_(manifestBytes) {}

dzip_call_settings PackageProgress::settings(unsigned threads, const std::string& shownName) {
  dzip_call_settings settings;
  std::memset(&settings, 0, sizeof settings);
  settings.size = sizeof settings;
  settings.threads = threads;
  settings.shown_name = shownName.c_str();
  if (report_) {
    settings.progress = &PackageProgress::onCall;
    settings.progress_context = this;
  }
  return settings;
}

dzip_call_settings PackageProgress::itemsCall(unsigned threads, const std::string& shownName) {
  return settings(threads, shownName);
}

dzip_call_settings PackageProgress::manifestCall(unsigned threads, const std::string& shownName) {
  inManifest_ = true;
  return settings(threads, shownName);
}

int PackageProgress::onCall(const dzip_call_progress* progress, void* self) {
  PackageProgress& package = *static_cast<PackageProgress*>(self);
  File::Progress& told = package.told_;
  std::uint64_t entriesDone = progress->entries_done, bytesDone = progress->bytes_done;
  if (package.inManifest_) {
    entriesDone += package.itemEntries_;
    bytesDone += package.itemBytes_;
  } else if (progress->entries_total > 0 || progress->bytes_total > 0) {
    package.itemEntries_ = progress->entries_total;
    package.itemBytes_ = progress->bytes_total;
  }
  // The totals are the package's once the items call gave its own, or once
  // the manifest is added (after items that made no entries).
  if (package.inManifest_ || progress->entries_total > 0 || progress->bytes_total > 0) {
    told.filesTotal = asCount(package.itemEntries_ + (package.manifest_ ? 1 : 0));
    told.bytesTotal = package.itemBytes_ + (package.manifest_ ? package.manifestBytes_ : 0);
  }
  told.filesDone = std::max(told.filesDone, asCount(std::min<std::uint64_t>(entriesDone, told.filesTotal)));
  told.bytesDone = std::max(told.bytesDone, std::min(bytesDone, told.bytesTotal));
  if (progress->entry_name != nullptr && progress->entry_name != package.entryName_) {
    package.entryName_ = progress->entry_name;
    try {
      told.entry = vorn_platform::printableText(vorn_platform::entryNameForMessage(progress->entry_name));
    } catch (...) {
      package.thrown_ = std::current_exception();
      package.cancelled_ = true;
      return 1;
    }
  }
  return package.tell() ? 0 : 1;
}

bool PackageProgress::finish() {
  if (!report_) return true;
  told_.filesDone = told_.filesTotal;
  told_.bytesDone = told_.bytesTotal;
  return tell();
}

bool PackageProgress::tell() noexcept {
  try {
    if (!report_(told_)) cancelled_ = true;
  } catch (...) {
    thrown_ = std::current_exception();
    cancelled_ = true;
  }
  return !cancelled_;
}

void PackageProgress::rethrow() const {
  if (thrown_) std::rethrow_exception(thrown_);
}

}  // namespace vorn
}  // namespace nimbo_core_library
