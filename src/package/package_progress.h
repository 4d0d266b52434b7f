// PackageProgress: one package's progress over the writer's two calls (its
// items, then its manifest), told to the function File::progress() set as
// one: the totals of both once the first call knows its own, counts that
// never go back, and an end report of its own. A false from the function,
// or an exception from it, cancels the call it came in; the exception is
// kept for close() to throw once the package is cleaned up. Lives for one
// close(), on its thread.
#ifndef VORN_SRC_PACKAGE_PACKAGE_PROGRESS_H_
#define VORN_SRC_PACKAGE_PACKAGE_PROGRESS_H_

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "dzip/dzip.h"
#include "vorn/vorn.h"

namespace nimbo_core_library {
namespace vorn {

class PackageProgress {
 public:
  using Report = std::function<bool(const File::Progress&)>;

  // `report` (which may be empty, and must outlive this) is told; a package
  // with a manifest adds one entry of `manifestBytes`.
  PackageProgress(const Report& report, bool manifest, std::uint64_t manifestBytes);
  PackageProgress(const PackageProgress&) = delete;
  PackageProgress& operator=(const PackageProgress&) = delete;

  // The settings of the writer's call for the items, then for the manifest,
  // each with `threads`, this as its hook and `shownName` as the name its
  // reasons give the archive; they hold `shownName` and last as long.
  dzip_call_settings itemsCall(unsigned threads, const std::string& shownName);
  dzip_call_settings manifestCall(unsigned threads, const std::string& shownName);

  // Tells the end, every count at its total. False when that cancels.
  bool finish();

  // Whether the function cancelled the package, by a false or an exception.
  bool cancelled() const { return cancelled_; }
  // Throws what the function threw, if anything.
  void rethrow() const;

 private:
  static int onCall(const dzip_call_progress* progress, void* self);
  dzip_call_settings settings(unsigned threads, const std::string& shownName);
  // Tells the function; false when it cancels.
  bool tell() noexcept;

  const Report& report_;
  const bool manifest_;
  const std::uint64_t manifestBytes_;
  bool inManifest_ = false;
  // The items call's totals once it gave them, which the manifest's counts
  // go on from.
  std::uint64_t itemEntries_ = 0, itemBytes_ = 0;
  File::Progress told_{};            // the highest counts so far
  const char* entryName_ = nullptr;  // the writer's name whose text `told_.entry` is
  bool cancelled_ = false;
  std::exception_ptr thrown_;
};

}  // namespace vorn
}  // namespace nimbo_core_library

#endif  // VORN_SRC_PACKAGE_PACKAGE_PROGRESS_H_
