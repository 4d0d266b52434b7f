// vorn-pack: builds one package through the vorn library.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dzip/dzip.h"
#include "exclusions.h"
#include "files_from.h"
#include "nested_items.h"
#include "options.h"
#include "package_check.h"
#include "password.h"
#include "platform/contents_item.h"
#include "platform/error_text.h"
#include "platform/file_tree.h"
#include "platform/kept_path.h"
#include "platform/link_target.h"
#include "platform/local_time.h"
#include "platform/printable_text.h"
#include "platform/process_text.h"
#include "platform/processors.h"
#include "platform/standard_output_file.h"
#include "platform/stop_requests.h"
#include "platform/temporary_directory.h"
#include "platform/terminal.h"
#include "progress_line.h"
#include "quillet/tempfile_allocator.h"
#include "source_date.h"
#include "staged_archive.h"
#include "vorn/version.h"
#include "vorn/vorn.h"

namespace {

using namespace vorn_pack;

// Messages name files and repeat arguments, which may hold control bytes:
// every such text is escaped where the message is made
// (vorn_platform::printableText(), as the library and the writer do), so
// it is printed as it is. It goes out through the platform, which shows it
// in the console's characters.
int usageError(const std::string& error) {
  vorn_platform::holdOffStopRequests();  // as failure() does
  vorn_platform::writeText(stderr,
                           "vorn-pack: " + error + "\n" + kUsage + "Try 'vorn-pack --help' for more.\n");
  return 2;
}

int failure(const std::string& message) {
  // The failure is what happened, unless a stop request came first.
  vorn_platform::holdOffStopRequests();
  vorn_platform::writeText(stderr, "vorn-pack: " + message + "\n");
  return 1;
}

// The ARCHIVE operand, once the command line is read, for the stop message.
std::atomic<const char*> archiveName{nullptr};

// A stop request (SIGINT, SIGTERM, SIGHUP; Ctrl-C and console events on
// Windows), handled on a thread of its own while the run goes on: the
// terminal gets its echo back, the writer's working files and the staged
// package go, and the process then ends with 128 + the signal number. Until
// the run holds stop requests off, ARCHIVE is untouched.
void onStop(int /*number*/, const char* what) {
  vorn_platform::Terminal::restoreEcho();
  dzip_shutdown();
  nimbo_core_library::TempfileAllocator::removeAllForShutdown();  // the manifest's file
  StagedArchive::removeForStop();
  if (vorn_platform::isTerminal(stderr)) {  // over a progress line
    const int columns = vorn_platform::terminalColumns(stderr);
    const std::size_t width = columns > 1 ? static_cast<std::size_t>(columns - 1) : 79;
    std::fputs(erasingText(takesEscapeSequences(stderr), width).c_str(), stderr);
  }
  const char* archive = archiveName.load();  // as messages show it
  if (archive != nullptr)
    vorn_platform::writeText(
        stderr, std::string("vorn-pack: stopped by ") + what + "; " + archive + " is left as it was\n");
  else
    vorn_platform::writeText(stderr, std::string("vorn-pack: stopped by ") + what + "\n");
}

// Whether two of the items share a name, told by `names`, the names the
// writer stores them under in their order ("x", "x/" for a directory; ""
// for a folder's contents), before any file meets a directory of its name:
// the writer's first clash is then theirs, and their paths would tell them
// apart.
bool twoItemsShareAName(const std::vector<std::string>& names) {
  std::set<std::string> seen;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    if (!seen.insert(name).second) return true;
    const bool directory = name.back() == '/';
    if (seen.count(directory ? name.substr(0, name.size() - 1) : name + "/") != 0) return false;
  }
  return false;
}

// With '-' the package is staged in the temporary folder: named as the
// library names the folder of its manifest, with the variable that named it.
std::string temporaryFolderText(const std::string& folder, const std::string& origin) {
  return "the temporary directory" + (folder.empty() ? "" : " " + vorn_platform::quoted(folder)) +
         (origin.empty() ? " (the system's default)" : " named by " + origin);
}

// The latest entry time: --mtime, else SOURCE_DATE_EPOCH when it is set and
// not empty, else -1 for none.
bool latestEntryTime(const Options& options, std::int64_t& latest, Failure& error) {
  latest = -1;
  if (options.hasMtime) {
    latest = options.mtime;
    return true;
  }
  // Read as the other texts of the environment (as UTF-16 on Windows).
  std::string epoch;
  switch (vorn_platform::environmentVariable("SOURCE_DATE_EPOCH", epoch)) {
    case vorn_platform::Variable::kUnset:
      return true;
    case vorn_platform::Variable::kUnrepresentable:
      error.fail("$SOURCE_DATE_EPOCH: is not a number of seconds since 1970");
      return false;
    case vorn_platform::Variable::kSet:
      break;
  }
  if (epoch.empty()) return true;
  if (parseEpochSeconds(epoch.c_str(), latest)) return true;
  error.fail("$SOURCE_DATE_EPOCH: " + vorn_platform::quoted(epoch) +
             " is not a number of seconds since 1970");
  return false;
}

// Where an item is read: a relative path from its -C folder. Where it keeps
// its path, the folder is set off by "/./" so that the writer stores only
// what follows (vorn_platform::keptPathName()); a folder's contents ("."
// under -C DIR: "DIR/.") go at the root without it.
std::string pathToRead(const ItemArgument& item, bool keepPaths) {
  if (item.directory.empty() || vorn_platform::isAbsolutePath(item.path)) return item.path;
  std::string contentsOf;
  const bool marked = keepPaths && !vorn_platform::namesDirectoryContents(item.path, contentsOf);
  const std::string folder = marked ? vorn_platform::childPath(item.directory, ".") : item.directory;
  return vorn_platform::childPath(folder, item.path);
}

// Builds the package at `path` on `threads` threads, telling `progress`;
// false with the library's reason, which names the package `shownName`, in
// `error`, of the writer's kind (DZIP_E_*) when the writer's call failed.
bool writePackage(const Options& options, const std::vector<std::string>& items, const std::string& path,
                  const std::string& shownName, const std::string& password, unsigned threads,
                  ProgressLine& progress, Failure& error) {
  using nimbo_core_library::vorn::File;
  File package(File::Create, path);
  package.displayName(shownName);
  for (const std::string& item : items) package.insert(item);
  package.password(password);
  package.compressionLevel(options.level);
  package.keepPaths(options.keepPaths);
  package.threads(threads);
  package.progress([&progress](const File::Progress& now) { return progress.report(now); });
  if (options.manifest) {
    File::Info& manifest = package.info();
    for (const ManifestOption& option : options.manifestOptions) {
      switch (option.kind) {
        case ManifestOption::Kind::kRegistryKey:
          manifest.registryKey(option.first);
          break;
        case ManifestOption::Kind::kCommand:
          manifest.addCommand(option.first, option.second);
          break;
        case ManifestOption::Kind::kSet:
          manifest[option.first] = option.second;
          break;
      }
    }
  }
  if (package.close()) return true;
  // The library calls the writer on this thread, which keeps the kind of
  // its last failure: the kind of this one when the writer's call failed.
  const int kind = dzip_last_error_code();
  return error.set(kind != DZIP_OK ? kind : Failure::kFailed, package.lastError());
}

int run(int argc, char** argv) {
  Options options;
  Failure error;
  if (!parseOptions(argc, argv, options, error)) return usageError(error.reason);
  if (options.help) return std::fputs(helpText().c_str(), stdout), 0;
  if (options.version) return std::printf("vorn-pack %s\n", VORN_VERSION_STRING), 0;
  // "-": the package goes to standard output, staged in the temporary
  // folder; never onto a terminal.
  const bool toStandardOutput = options.archive == "-";
  if (toStandardOutput && vorn_platform::isTerminal(stdout))
    return usageError("'-' writes the package to standard output, which is a terminal");
  const std::string shownArchive =
      toStandardOutput ? "standard output" : vorn_platform::printableText(options.archive);
  archiveName = shownArchive.c_str();  // every return from here on holds stop requests off

  // The ITEMs, then the paths the lists name, each with its -C folder; the
  // patterns of --exclude, then those the pattern lists hold.
  const char separator = options.nulSeparated ? '\0' : '\n';
  std::vector<ItemArgument> arguments = options.items;
  for (const ItemArgument& list : options.itemLists) {
    std::vector<std::string> listed;
    if (!readFilesFrom(list.path, listed, error, separator)) return failure(error.reason);
    for (std::string& path : listed) arguments.push_back({std::move(path), list.directory});
  }
  std::vector<std::string> patterns = options.excludes;
  for (const std::string& list : options.excludeLists)
    if (!readFilesFrom(list, patterns, error, separator, "pattern list")) return failure(error.reason);
  std::vector<std::string> items;
  bool folderContents = false;  // among the items
  for (const ItemArgument& item : arguments) {
    // What a folder holds ("DIR/.", "." under -C) goes at the root either way.
    std::string name;
    const bool contents = vorn_platform::namesDirectoryContents(item.path, name);
    folderContents = folderContents || contents;
    if (options.keepPaths && !contents && !vorn_platform::keptPathName(item.path, name))
      return usageError(vorn_platform::quoted(item.path) +
                        ": --keep-paths stores no absolute path and none with a '..' component");
    items.push_back(pathToRead(item, options.keepPaths));
  }
  // The items themselves are matched by the names they are stored under
  // (a folder's contents have none of their own); what lies in their
  // trees, by the writer as it walks them.
  const Exclusions exclusions(patterns);
  std::vector<std::string> kept;
  std::vector<std::string> keptNames;  // the names they are stored under
  for (const std::string& item : items) {
    const std::string name = Exclusions::entryNameOf(item, options.keepPaths);
    if (!name.empty() && exclusions.excludes(name)) continue;
    kept.push_back(item);
    keptNames.push_back(name);
  }
  const bool allExcluded = kept.empty() && !items.empty();
  items.swap(kept);
  // One file named twice is one entry; with kept paths also when a tree
  // among the items holds it ("t" and "t/one").
  if (options.keepPaths) items = withoutItemsInOtherTrees(items, exclusions);
  if (items.empty() && !options.manifest)
    return failure(allExcluded ? "nothing to pack: --exclude leaves out every ITEM"
                               : "nothing to pack: the item lists name no ITEM");
  // Through a link at ARCHIVE the file it points to is replaced (created,
  // when it points nowhere), and the link stays.
  std::string target, stagingFolder;
  if (toStandardOutput) {
    std::string origin;
    const bool found = vorn_platform::temporaryDirectory(target, &origin);
    const int problem = errno;
    stagingFolder = temporaryFolderText(target, origin);
    if (!found)
      return failure(shownArchive + ": " + stagingFolder +
                     " cannot be used: " + vorn_platform::errorText(problem));
    target += "/vorn-pack";
  } else {
    if (!mayReplace(options.archive, options.force, error)) return failure(error.reason);
    if (!vorn_platform::pathThroughLinks(options.archive, target))
      return failure(shownArchive + ": " + vorn_platform::errorText(errno));
  }

  std::string password;
  if (!readPassword(options, password, error)) return failure(error.reason);

  std::int64_t latest;
  if (!latestEntryTime(options, latest, error)) return failure(error.reason);
  if (latest >= 0) {
    // DOS times are local times: in UTC they are the same in every zone.
    if (!vorn_platform::useUtcAsLocalTime())
      return failure("cannot set TZ to UTC for a reproducible package");
    dzip_set_mtime_limit(latest);
  }

  // One thread per processor the process may use (its affinity mask).
  const unsigned threads = options.threads != 0 ? options.threads : vorn_platform::usableProcessors();

  // The package is written under the staged name, so the writer leaves
  // that out by itself; the old package at the target it must be told of,
  // or a target inside a packed tree would be packed into its successor;
  // and so must a regular file that standard output writes to
  // ("vorn-pack - tree > tree/out.zip"), which is the package or a listing.
  std::string outputFile;
  vorn_platform::standardOutputFilePath(outputFile);
  const char* const leftOut[] = {toStandardOutput ? "" : options.archive.c_str(), outputFile.c_str()};
  if (dzip_set_left_out(leftOut, 2) != DZIP_OK) return failure("out of memory");

  StagedArchive staged(target, options.force);
  if (!staged.reserved(error))
    return failure(toStandardOutput ? shownArchive + ": cannot stage the package in " + stagingFolder + ": " +
                                          vorn_platform::errorText(staged.reserveError())
                                    : error.reason);
  bool written;
  {
    const Exclusions::Installed filter(exclusions);
    // The listing goes to standard error while the package goes to
    // standard output.
    ProgressLine progress(!options.quiet && vorn_platform::isTerminal(stderr), options.verbose,
                          toStandardOutput ? stderr : stdout);
    // The library's messages name ARCHIVE, as the user gave it, rather
    // than the staged file it writes.
    written =
        writePackage(options, items, staged.path(), toStandardOutput ? "standard output" : options.archive,
                     password, threads, progress, error);
  }
  if (!written) {
    // Two items of one name: their paths would tell them apart, unless
    // they lie in folders whose contents go at the root either way.
    if (!options.keepPaths && !folderContents && error.code == DZIP_E_NAME_CLASH &&
        twoItemsShareAName(keptNames))
      error.reason += " (--keep-paths stores each under its path)";
    // With '-' a write that failed went to the staged file: the line says
    // which temporary folder holds it and what named it, as nothing has
    // reached standard output then.
    if (toStandardOutput && error.code == DZIP_E_WRITE) error.reason += " (staged in " + stagingFolder + ")";
    return failure(error.reason);
  }
  if (options.test) {
    const CheckResult check = checkPackage(staged.path(), password);
    if (!check.passed)
      return failure(shownArchive + ": the new package fails its test, so nothing was " +
                     (toStandardOutput ? "written: " : "replaced: ") + check.problem);
    if (options.verbose)
      vorn_platform::writeText(
          toStandardOutput ? stderr : stdout,
          shownArchive + ": tested, " + std::to_string(check.entries) + " entries read back clean\n");
  }
  vorn_platform::holdOffStopRequests();  // from here the run ends as it will
  if (!(toStandardOutput ? staged.sendTo(stdout, shownArchive, error) : staged.commit(error)))
    return failure(error.reason);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts. Without it, the signals end the run as they
  // always do.
  vorn_platform::takeStopRequests(onStop);
  // Before any thread starts too (setenv): the zone named once, so that
  // reading a package's entries (libzip's mktime() for each one, to tell
  // whether ARCHIVE may be replaced, and to add the manifest) does not look
  // at the zone file each time. The zone is the same; failing that, each
  // look still finds it.
  vorn_platform::holdLocalTimeZone();
  // The arguments as 8-bit texts of the process (on Windows read as UTF-16
  // and converted to the code page), handed on as an argv of their own.
  std::vector<std::string> arguments;
  Failure error;
  if (!vorn_platform::commandLineArguments(argc, argv, arguments, error)) return failure(error.reason);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(&argument[0]);
  pointers.push_back(nullptr);
  return run(static_cast<int>(arguments.size()), pointers.data());
}
