// vorn-pack: builds one package through the vorn library.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "dzip/dzip.h"
#include "exclusions.h"
#include "item_lists.h"
#include "options.h"
#include "package_check.h"
#include "password.h"
#include "platform/local_time.h"
#include "platform/terminal.h"
#include "progress_line.h"
#include "source_date.h"
#include "staged_archive.h"
#include "vorn/version.h"
#include "vorn/vorn.h"

namespace {

using namespace vorn_pack;

int usageError(const std::string& error) {
  std::fprintf(stderr, "vorn-pack: %s\n%sTry 'vorn-pack --help' for more.\n", error.c_str(), kUsage);
  return 2;
}

int failure(const std::string& message) {
  std::fprintf(stderr, "vorn-pack: %s\n", message.c_str());
  return 1;
}

// The library names the staged file; the user knows only the target.
std::string inTermsOfTarget(std::string reason, const std::string& staged, const std::string& target) {
  for (std::string::size_type at; !staged.empty() && (at = reason.find(staged)) != std::string::npos;)
    reason.replace(at, staged.size(), target);
  return reason;
}

// The latest entry time: --mtime, else SOURCE_DATE_EPOCH when it is set and
// not empty, else -1 for none.
bool latestEntryTime(const Options& options, std::int64_t& latest, std::string& error) {
  latest = -1;
  if (options.hasMtime) {
    latest = options.mtime;
    return true;
  }
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr || *epoch == '\0') return true;
  if (parseEpochSeconds(epoch, latest)) return true;
  error = std::string("$SOURCE_DATE_EPOCH: '") + epoch + "' is not a number of seconds since 1970";
  return false;
}

// Builds the package at `path`; false with the library's reason in `error`.
bool writePackage(const Options& options, const std::string& path, const std::string& password,
                  std::string& error) {
  using nimbo_core_library::vorn::File;
  File package(File::Create, path);
  for (const std::string& item : options.items) package.insert(item);
  package.password(password);
  package.compressionLevel(options.level);
  if (options.manifest) {
    File::Info& manifest = package.info();
    if (options.hasRegistryKey) manifest.registryKey(options.registryKey);
    for (const auto& pair : options.commands) manifest.addCommand(pair.first, pair.second);
    for (const auto& entry : options.entries) manifest[entry.first] = entry.second;
  }
  if (package.close()) return true;
  error = package.lastError();
  return false;
}

int run(int argc, char** argv) {
  Options options;
  std::string error;
  if (!parseOptions(argc, argv, options, error)) return usageError(error);
  if (options.help) return std::fputs(kHelp, stdout), 0;
  if (options.version) return std::printf("vorn-pack %s\n", VORN_VERSION_STRING), 0;

  for (const std::string& list : options.itemLists)
    if (!readItemListFile(list, options.items, error)) return failure(error);
  // The items themselves are matched by the names they are stored under;
  // what lies in their trees, by the writer as it walks them.
  const Exclusions exclusions(options.excludes);
  std::vector<std::string> kept;
  for (const std::string& item : options.items)
    if (!exclusions.excludes(Exclusions::entryNameOf(item))) kept.push_back(item);
  const bool allExcluded = kept.empty() && !options.items.empty();
  options.items.swap(kept);
  if (options.items.empty() && !options.manifest)
    return failure(allExcluded ? "nothing to pack: --exclude leaves out every ITEM"
                               : "nothing to pack: the item lists name no ITEM");

  std::string password;
  if (!readPassword(options, password, error)) return failure(error);

  std::int64_t latest;
  if (!latestEntryTime(options, latest, error)) return failure(error);
  if (latest >= 0) {
    // DOS times are local times: in UTC they are the same in every zone.
    if (!vorn_platform::useUtcAsLocalTime())
      return failure("cannot set TZ to UTC for a reproducible package");
    dzip_set_mtime_limit(latest);
  }

  const unsigned cores = std::thread::hardware_concurrency();
  dzip_set_threads(options.threads != 0 ? options.threads : (cores == 0 ? 1 : cores));

  StagedArchive staged(options.archive);
  if (!staged.reserved(error)) return failure(error);
  bool written;
  {
    const Exclusions::Installed filter(exclusions);
    ProgressLine progress(!options.quiet && vorn_platform::isTerminal(stderr), options.verbose);
    written = writePackage(options, staged.path(), password, error);
  }
  if (!written) return failure(inTermsOfTarget(error, staged.path(), options.archive));
  if (options.test) {
    const CheckResult check = checkPackage(staged.path(), password);
    if (!check.passed)
      return failure(options.archive + ": the new package fails its test, so nothing was replaced: " +
                     inTermsOfTarget(check.problem, staged.path(), options.archive));
    if (options.verbose)
      std::printf("%s: tested, %llu entries read back clean\n", options.archive.c_str(),
                  static_cast<unsigned long long>(check.entries));
  }
  if (!staged.commit(error)) return failure(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
