// The writer's C entry points. dzip() and dzip_call() check the command
// record, then take the road of one call: parse the item list, resolve the
// items into entries, name them, and write them to the archive, all with one
// copy of the process-wide settings taken as the call starts (and the
// call's own settings in place of some) and one watch over the call
// (CallProgress), which stops it when its hook or dzip_shutdown() says so.
// No exception leaves this file.
#include "dzip/dzip.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "call_progress.h"
#include "container/archive_writer.h"
#include "container/beside_file.h"
#include "failure.h"
#include "items/entry_naming.h"
#include "items/item_list_parser.h"
#include "items/item_resolver.h"
#include "last_error.h"
#include "platform/tree_directories.h"
#include "platform/working_file.h"
#include "process_settings.h"

namespace dzip_writer {

namespace {

// The size of the call settings of a caller built before they gave the
// archive's shown name.
constexpr std::uint32_t kSettingsSizeBeforeShownName = offsetof(dzip_call_settings, shown_name);

// `settings` is everything the call depends on besides the record.
bool run(const ArchiveCommand* command, const CallSettings& settings, CallProgress& call, Failure& failure) {
  if (command == nullptr) return failure.set(DZIP_E_BAD_RECORD, "no command record");
  if (command->recordSize != sizeof(ArchiveCommand))
    return failure.set(DZIP_E_BAD_RECORD, "the command record's size field is " +
                                              std::to_string(command->recordSize) + ", not " +
                                              std::to_string(sizeof(ArchiveCommand)));
  if (command->operation != DZIP_OPERATION_ADD_ITEMS)
    return failure.set(DZIP_E_UNSUPPORTED, "operation " + std::to_string(command->operation) +
                                               " is not supported (only 4, add items)");
  if (command->compressionLevel < 0 || command->compressionLevel > 9)
    return failure.set(DZIP_E_UNSUPPORTED, "compression level " + std::to_string(command->compressionLevel) +
                                               " is not supported (0 to 9)");
  if (command->archiveName == nullptr || command->archiveName[0] == '\0')
    return failure.set(DZIP_E_ARCHIVE_NAME, "no archive name");
  // The record's switches are 0 or 1; any other value may mean something
  // to a later writer, so it is refused rather than taken as "on".
  for (const auto& [what, value] : {std::pair<const char*, int>{"encryption mode", command->encrypt},
                                    {"path keeping", command->keepPaths}})
    if (value != 0 && value != 1)
      return failure.set(DZIP_E_UNSUPPORTED,
                         std::string(what) + " " + std::to_string(value) + " is not supported (0 or 1)");
  const bool encrypt = command->encrypt == 1;
  if (encrypt && (command->password == nullptr || command->password[0] == '\0'))
    return failure.set(DZIP_E_PASSWORD, "encryption asked for without a password");

  // Told as the call starts: it may stop before anything is read.
  if (call.stopping()) return false;

  WriteRequest request;
  request.archive = command->archiveName;
  request.shownName = settings.shownArchiveName.empty() ? request.archive : settings.shownArchiveName;
  request.level = command->compressionLevel;
  request.password = encrypt ? command->password : nullptr;
  request.intoWorkingFile = vorn_platform::isHeldWorkingFile(request.archive);

  std::vector<std::string> paths;
  if (!parseItemList(command->itemList == nullptr ? "" : command->itemList, paths, failure)) return false;
  const LeftOutFiles leftOut(request.archive, settings.leftOutPaths);
  // The trees' directories, through whose handles their files are read.
  vorn_platform::TreeDirectories directories;
  if (!resolveItems(paths, command->recurseDirectories == 1, command->keepPaths == 1, leftOut, settings, call,
                    directories, request.entries, failure))
    return false;
  if (!nameEntries(command->nameCallback, request.entries, failure)) return false;
  return writeArchive(request, settings, call, failure);
}

}  // namespace

}  // namespace dzip_writer

extern "C" int dzip(ArchiveCommand* command) { return dzip_call(command, nullptr); }

extern "C" int dzip_call(ArchiveCommand* command, const dzip_call_settings* own) {
  using namespace dzip_writer;
  Failure failure;
  try {
    // The process-wide settings, read once: a setter called during the call
    // changes only later ones. The call's own take the place of some.
    CallSettings settings = callSettings();
    if (own != nullptr && own->size != sizeof(dzip_call_settings) &&
        own->size != kSettingsSizeBeforeShownName) {
      failure.set(DZIP_E_BAD_RECORD, "the call settings' size field is " + std::to_string(own->size) +
                                         ", not " + std::to_string(sizeof(dzip_call_settings)));
    } else {
      if (own != nullptr) settings.deflateWorkers = own->threads <= 1 ? 0 : own->threads;
      if (own != nullptr && own->size > kSettingsSizeBeforeShownName && own->shown_name != nullptr)
        settings.shownArchiveName = own->shown_name;
      CallProgress call(own != nullptr ? own->progress : nullptr,
                        own != nullptr ? own->progress_context : nullptr);
      if (run(command, settings, call, failure))
        failure = Failure();
      else if (call.stopped())  // what failed then came of the stop
        failure = call.stopFailure();
    }
  } catch (const std::bad_alloc&) {
    failure.set(DZIP_E_WRITE, "out of memory");
  } catch (const std::exception& error) {
    failure.set(DZIP_E_WRITE, vorn_platform::printableText(error.what()));  // a file system error names paths
  } catch (...) {
    failure.set(DZIP_E_WRITE, "unexpected error");
  }
  setLastError(failure.code, std::move(failure.reason));
  return failure.code;
}

extern "C" const char* dzip_last_error(void) { return dzip_writer::lastError(); }

extern "C" int dzip_last_error_code(void) { return dzip_writer::lastErrorCode(); }

extern "C" void dzip_set_progress(dzip_progress_fn fn, void* context) {
  dzip_writer::setProgressHook(fn, context);
}

extern "C" void dzip_set_threads(unsigned threads) { dzip_writer::setDeflateWorkers(threads); }

extern "C" void dzip_set_tree_filter(dzip_filter_fn fn, void* context) {
  dzip_writer::setTreeFilter(fn, context);
}

extern "C" void dzip_set_mtime_limit(int64_t seconds) { dzip_writer::setMtimeLimit(seconds); }

extern "C" void dzip_shutdown(void) {
  // The running calls stop at their next look, and their working files go.
  dzip_writer::stopEveryCall();
  dzip_writer::shutDownWorkingFiles();
}

extern "C" int dzip_set_left_out(const char* const* paths, size_t count) {
  try {
    std::vector<std::string> copies;
    copies.reserve(count);
    for (size_t i = 0; i < count; ++i)
      if (paths[i] != nullptr && paths[i][0] != '\0') copies.emplace_back(paths[i]);
    dzip_writer::setLeftOutPaths(std::move(copies));
    return DZIP_OK;
  } catch (...) {
    return DZIP_E_WRITE;
  }
}
