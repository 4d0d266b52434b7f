#include "container/archive_writer.h"

#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <system_error>

#include "container/archive_file_source.h"
#include "container/deflate_workers.h"
#include "container/empty_archive.h"
#include "container/entry_attributes.h"
#include "container/zip64_boundary.h"
#include "dzip/dzip.h"
#include "entry_data/deflate_pipeline.h"
#include "entry_data/deflated_source.h"
#include "entry_data/entry_reports.h"
#include "entry_data/file_source.h"
#include "entry_data/stored_or_deflated.h"
#include "entry_data/text_source.h"
#include "items/name_checks.h"
#include "items/name_clash.h"
#include "platform/crypto.h"
#include "platform/file_status.h"
#include "platform/processors.h"

namespace dzip_writer {

namespace {

// Closes the archive without writing anything unless released.
struct Discard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchiveHandle = std::unique_ptr<zip_t, Discard>;

// Any other name is stored as its bytes, without the UTF-8 flag: libzip
// guesses, storing a name with control bytes unflagged, and one that has
// the shape of UTF-8 without being it is unflagged as it is written
// (container/name_flag_watch.h).
zip_flags_t nameEncoding(std::string_view name) {
  return mayBeFlaggedUtf8(std::string(name)) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS;
}

// A new entry may neither take a name the archive holds nor make one of
// its names both a file and a directory.
bool fitsBesideArchiveEntries(zip_t* archive, const WriteRequest& request, Failure& failure) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count <= 0 || request.entries.empty()) return true;
  FileDirectoryClashes clashes;
  const std::string origin = "already in " + quoted(request.shownName);
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i)
    if (const char* name = zip_get_name(archive, i, ZIP_FL_ENC_RAW)) clashes.add(name, origin);
  for (const Entry& entry : request.entries) {
    const std::string name(entry.name());
    if (zip_name_locate(archive, name.c_str(), ZIP_FL_ENC_RAW) >= 0)
      return failure.set(DZIP_E_NAME_CLASH, quoted(entry.source()) + " would be stored as " +
                                                entryInQuotes(name) + ", already in " +
                                                quoted(request.shownName));
    if (!clashes.admits(name, "from " + quoted(entry.source()), failure)) return false;
  }
  return true;
}

// Memory that deflate workers may hold at once: files being deflated and
// deflated data waiting for libzip. A piece of a big file in work holds
// about 2 MiB (its input, and room for the most it may deflate to), so 15
// workers take 30 MiB; the rest holds the pieces made while libzip copies
// the one before them, which would otherwise stop the workers (measured on
// one 2 GiB file: 4% of its time at 32 MiB, none at 48).
constexpr std::size_t kDeflateMemoryBudget = 48u << 20;

// Entries the pipeline makes: deflated, or kept as they are when deflate
// does not make them smaller, and encrypted with a password; libzip only
// copies them. Not the files at the ZIP64 boundary, which are the
// pipeline's only with a password (see newEntrySource()), nor without a
// password files at level 0 and links, which libzip reads itself.
bool madeByPipeline(const WriteRequest& request, const Entry& entry) {
  const bool encrypted = request.password != nullptr;
  return !entry.directory() && (encrypted || (!entry.link() && request.level > 0)) &&
         !atZip64Boundary(entry.status.size, false, encrypted) &&
         !atZip64Boundary(entry.status.size, true, encrypted);
}

// The source of a file entry's data, and the method libzip is to apply to
// it; ZIP_CM_DEFAULT where the source hands over data already deflated (or
// has the entry stored itself), which libzip then copies as it is. With a
// password every source hands over encrypted data. Each keeps the entry's
// data from ending at byte 0xFFFFFFFF of the archive (entry_data/entry_end.h).
zip_source_t* newEntrySource(const EntryPlace& place, const WriteRequest& request, const Entry& entry,
                             DeflatePipeline& pipeline, DeflatedSources& deflated, ReadProgress& progress,
                             const vorn_platform::Pbkdf2HmacSha1* password, zip_int32_t& method) {
  zip_t* archive = place.archive;
  const zip_uint64_t index = place.index;
  method = ZIP_CM_DEFAULT;
  if (madeByPipeline(request, entry)) return deflated.add(index, pipeline.add(entry));
  if (entry.link()) {  // a few bytes of text, which deflate would only make longer
    method = ZIP_CM_STORE;
    return newTextSource(place, entry, entry.linkTarget(), progress);
  }
  const bool stored = request.level == 0 || streamedFileIsStored(entry, request.level);
  // Encrypted, every file is the pipeline's: the one whose AES data would
  // be 0xFFFFFFFF bytes is deflated there when deflate makes it smaller, as
  // the pipeline finds on the same samples, and a file at the boundary is
  // framed there.
  if (password != nullptr)
    return deflated.add(index, pipeline.add(entry, atZip64Boundary(entry.status.size, stored, true)));
  if (atZip64Boundary(entry.status.size, stored, false)) {
    zip_source_t* file = newFileSource(archive, entry, progress);
    return file == nullptr ? nullptr : newUncompressedDeflateSource(archive, file);
  }
  method = stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  return stored ? newStoredFileSource(place, entry, progress) : newFileSource(archive, entry, progress);
}

bool addEntry(zip_t* archive, zip_source_t* output, const WriteRequest& request, const Entry& entry,
              DeflatePipeline& pipeline, DeflatedSources& deflated, ReadProgress& progress,
              const vorn_platform::Pbkdf2HmacSha1* password, const DosTimeRange& times, Failure& failure) {
  // libzip appends: the new entry's index is the count so far.
  const auto expected = static_cast<zip_uint64_t>(zip_get_num_entries(archive, 0));
  const EntryPlace place{archive, output, expected, request.password != nullptr && !entry.directory()};
  zip_int32_t method = ZIP_CM_DEFAULT;
  // A directory's data is nothing, as zip_dir_add() would give it; its
  // attributes are set below.
  zip_source_t* source = entry.directory() ? newTextSource(place, entry, std::string_view(), progress)
                                           : newEntrySource(place, request, entry, pipeline, deflated,
                                                            progress, password, method);
  if (method != ZIP_CM_DEFAULT && progress.reports != nullptr) progress.reports->setMethod(entry, method);
  if (source == nullptr)
    return failure.set(DZIP_E_WRITE, "cannot add " + quoted(entry.source()) + ": " + zip_strerror(archive));
  const zip_int64_t index = zip_file_add(archive, entry.name().data(), source, nameEncoding(entry.name()));
  if (index < 0) zip_source_free(source);
  if (index < 0)
    return failure.set(DZIP_E_WRITE, "cannot add " + entryInQuotes(std::string(entry.name())) + ": " +
                                         zip_strerror(archive));
  const auto at = static_cast<zip_uint64_t>(index);
  if (at != expected)
    return failure.set(DZIP_E_WRITE, "cannot add " + entryInQuotes(std::string(entry.name())) +
                                         ": libzip gave it another index");
  bool ok = setEntryAttributes(archive, at, entry, times);
  if (ok && !entry.directory()) {
    if (method != ZIP_CM_DEFAULT)
      ok = zip_set_file_compression(archive, at, method, static_cast<zip_uint32_t>(request.level)) == 0;
    // Data that comes encrypted is marked AES-256 without a password:
    // libzip writes the AES extra field and finds nothing to encrypt.
    if (ok && request.password != nullptr)
      ok = zip_file_set_encryption(archive, at, ZIP_EM_AES_256, nullptr) == 0;
  }
  if (!ok)
    return failure.set(DZIP_E_WRITE, "cannot add " + entryInQuotes(std::string(entry.name())) + ": " +
                                         zip_strerror(archive));
  return true;
}

// Whether libzip failed because another program holds the archive.
bool isInUse(zip_error_t* error) {
  return zip_error_system_type(error) == ZIP_ET_SYS && vorn_platform::isInUse(zip_error_code_system(error));
}

// Whether libzip's failure came of a lack of memory or descriptors.
bool isLibzipLackOfResources(zip_t* archive) {
  zip_error_t* error = zip_get_error(archive);
  switch (zip_error_system_type(error)) {
    case ZIP_ET_SYS:
      return isLackOfResources(zip_error_code_system(error));
    case ZIP_ET_ZLIB:
      return zip_error_code_system(error) == Z_MEM_ERROR;
    default:
      return zip_error_code_zip(error) == ZIP_ER_MEMORY;
  }
}

// libzip asks as it copies each stretch of an entry's data, on the thread
// that runs zip_close(), whether to go on.
int stopsLibzip(zip_t* /*archive*/, void* call) {
  return static_cast<CallProgress*>(call)->stopping() ? 1 : 0;
}

// The call follows an attempt's reads while it runs.
class Following {
 public:
  Following(CallProgress& call, const ReadProgress& reads, std::uint64_t entries) : call_(call) {
    call_.follow(&reads, entries);
  }
  Following(const Following&) = delete;
  Following& operator=(const Following&) = delete;
  ~Following() { call_.follow(nullptr, 0); }

 private:
  CallProgress& call_;
};

// One attempt at the write, with `workers` deflate threads, telling the
// hook of `settings` and `call`; entry times as the time zone of `settings`
// holds them.
bool writeWith(unsigned workers, const WriteRequest& request, const CallSettings& settings,
               CallProgress& call, Failure& failure) {
  const std::string& path = request.archive;
  const std::string& shown = request.shownName;  // as reasons name it
  vorn_platform::FileStatus status;
  const bool existed = vorn_platform::statPath(path, vorn_platform::FollowLink::kYes, status);
  // An empty working file holds no archive yet: the new one is written into it.
  const bool emptyWorkingFile = existed && request.intoWorkingFile && status.size == 0;
  if (existed) {
    if (status.kind == vorn_platform::FileKind::kDirectory)
      return failure.set(DZIP_E_ARCHIVE_NAME, "cannot write " + quoted(shown) + ": it is a directory");
    if (status.kind != vorn_platform::FileKind::kRegularFile || (status.size == 0 && !emptyWorkingFile))
      return failure.set(DZIP_E_ARCHIVE_NAME, quoted(shown) + " is not a ZIP archive");
  }

  zip_error_t openError;
  zip_error_init(&openError);
  // The pipeline's sources outlive the archive, which frees them when it is
  // discarded.
  DeflatedSources deflated;
  ArchiveHandle archive;
  zip_source_t* output = newArchiveFileSource(path, request.intoWorkingFile, &openError);
  if (output != nullptr) {
    archive.reset(zip_open_from_source(output, ZIP_CREATE, &openError));
    if (!archive) zip_source_free(output);
  }
  if (!archive) {
    const int code = zip_error_code_zip(&openError);
    const std::string why = zip_error_strerror(&openError);
    const bool inUse = isInUse(&openError);
    zip_error_fini(&openError);
    if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
      return failure.set(DZIP_E_ARCHIVE_NAME, quoted(shown) + " is not a ZIP archive");
    if (inUse) return failure.set(DZIP_E_WRITE, vorn_platform::inUseText(shown));
    return failure.set(DZIP_E_WRITE, "cannot open " + quoted(shown) + ": " + why);
  }
  zip_error_fini(&openError);
  if (zip_register_cancel_callback_with_state(archive.get(), &stopsLibzip, nullptr, &call) != 0)
    return failure.set(DZIP_E_WRITE, "out of memory", true);

  if (!fitsBesideArchiveEntries(archive.get(), request, failure)) return false;

  if (request.entries.empty()) {
    // Nothing to add: an existing archive stays as it is, and a new one is
    // the 22-byte empty archive, which libzip will not write.
    return (existed && !emptyWorkingFile) || writeEmptyArchive(path, shown, emptyWorkingFile, failure);
  }

  ReadProgress progress;
  progress.hook = settings.progress;
  progress.call = &call;
  const Following following(call, progress, request.entries.size());
  for (const Entry& entry : request.entries) {
    if (entry.directory() || entry.link()) continue;
    ++progress.filesTotal;
    progress.bytesTotal += entry.status.size;
  }
  EntryReports reports(request.entries, request.level, request.password != nullptr, output, progress);
  progress.reports = &reports;
  // Every entry's data is encrypted by the writer's workers, from one
  // preparation of the password. libzip encrypts nothing.
  std::unique_ptr<vorn_platform::Pbkdf2HmacSha1> password;
  if (request.password != nullptr) password.reset(new vorn_platform::Pbkdf2HmacSha1(request.password));
  CallWork work;
  work.entries = request.entries.size();
  work.files = progress.filesTotal;
  work.bytes = progress.bytesTotal;
  work.level = request.level;
  work.encrypted = request.password != nullptr;
  DeflatePipeline pipeline(workersBesideWriter(workers, vorn_platform::usableProcessors(), work),
                           request.level, kDeflateMemoryBudget, password.get(), progress);
  deflated.use(archive.get(), output, pipeline);
  for (const Entry* entry : inZip64SafeOrder(request.entries))
    if (call.stopping() || !addEntry(archive.get(), output, request, *entry, pipeline, deflated, progress,
                                     password.get(), settings.dosTimes, failure))
      return false;
  if (!pipeline.start()) return failure.set(DZIP_E_WRITE, "out of memory", true);

  if (zip_close(archive.get()) != 0) {
    if (call.stopped()) return false;  // whatever failed then came of the stop
    const Failure read = progress.firstFailure();
    if (read.failed()) return failure.set(read);
    if (isInUse(zip_get_error(archive.get())))
      return failure.set(DZIP_E_WRITE, vorn_platform::inUseText(shown));
    return failure.set(DZIP_E_WRITE, "cannot write " + quoted(shown) + ": " + zip_strerror(archive.get()),
                       isLibzipLackOfResources(archive.get()));
  }
  archive.release();  // zip_close() freed it
  reports.finish();
  return true;
}

}  // namespace

bool writeArchive(const WriteRequest& request, const CallSettings& settings, CallProgress& call,
                  Failure& failure) {
  // Every failed attempt leaves the archive as it was, so one that ran out
  // of memory, descriptors or threads is tried again with half the deflate
  // threads, and at last with all work on this thread.
  for (unsigned workers = settings.deflateWorkers;; workers /= 2) {
    Failure attempt;
    bool written;
    try {
      written = writeWith(workers, request, settings, call, attempt);
    } catch (const std::bad_alloc&) {
      written = attempt.set(DZIP_E_WRITE, "out of memory", true);
    } catch (const std::system_error& error) {
      // The standard library's: a lock or a thread that the system could not
      // give. The writer's own steps return their failures.
      if (!isLackOfResources(error.code().value()) || error.code().category() != std::generic_category())
        throw;
      written = attempt.set(DZIP_E_WRITE, error.what(), true);
    }
    if (written) return true;
    if (workers == 0 || !attempt.lackOfResources || call.stopped()) {
      failure = attempt;
      return false;
    }
  }
}

}  // namespace dzip_writer
