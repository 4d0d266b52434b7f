#include "container/archive_writer.h"

#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "container/archive_file_source.h"
#include "container/empty_archive.h"
#include "container/entry_attributes.h"
#include "dzip/dzip.h"
#include "entry_data/deflate_pipeline.h"
#include "entry_data/deflated_source.h"
#include "entry_data/entry_reports.h"
#include "entry_data/file_source.h"
#include "items/name_checks.h"
#include "process_settings.h"

namespace fs = std::filesystem;

namespace dzip_writer {

namespace {

// Closes the archive without writing anything unless released.
struct Discard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchiveHandle = std::unique_ptr<zip_t, Discard>;

zip_flags_t nameEncoding(const std::string& name) {
  return isValidUtf8(name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437;
}

// Memory that deflate workers may hold at once: files being deflated and
// deflated data waiting for libzip.
constexpr std::size_t kDeflateMemoryBudget = 32u << 20;

bool deflatedInMemory(const WriteRequest& request, const Entry& entry) {
  return !entry.directory && !entry.link && request.level > 0 && entry.size <= kInMemoryDeflateLimit;
}

// A link's data is its target text, which the entry holds until zip_close().
zip_source_t* newLinkSource(zip_t* archive, const Entry& entry) {
  return zip_source_buffer(archive, entry.linkTarget.data(), entry.linkTarget.size(), 0);
}

bool addEntry(zip_t* archive, const WriteRequest& request, const Entry& entry, DeflatePipeline& pipeline,
              ReadProgress& progress, const DosTimeRange& times, Failure& failure) {
  zip_int64_t index;
  const bool inMemory = deflatedInMemory(request, entry);
  if (entry.directory) {
    index = zip_dir_add(archive, entry.name.c_str(), nameEncoding(entry.name));
  } else {
    zip_source_t* source = entry.link ? newLinkSource(archive, entry)
                           : inMemory ? newDeflatedSource(archive, pipeline, pipeline.add(entry), progress)
                                      : newFileSource(archive, entry, progress);
    if (source == nullptr)
      return failure.set(DZIP_E_WRITE, "cannot add " + inQuotes(entry.source) + ": " + zip_strerror(archive));
    index = zip_file_add(archive, entry.name.c_str(), source, nameEncoding(entry.name));
    if (index < 0) zip_source_free(source);
  }
  if (index < 0)
    return failure.set(DZIP_E_WRITE, "cannot add " + inQuotes(entry.name) + ": " + zip_strerror(archive));
  const auto at = static_cast<zip_uint64_t>(index);
  bool ok = setEntryAttributes(archive, at, entry, times);
  if (ok && !entry.directory) {
    // Deflated data keeps the default method, which makes libzip copy it.
    if (!inMemory)
      ok = zip_set_file_compression(archive, at, request.level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                    static_cast<zip_uint32_t>(request.level)) == 0;
    if (ok && request.password != nullptr)
      ok = zip_file_set_encryption(archive, at, ZIP_EM_AES_256, request.password) == 0;
  }
  if (!ok)
    return failure.set(DZIP_E_WRITE, "cannot add " + inQuotes(entry.name) + ": " + zip_strerror(archive));
  return true;
}

// Whether libzip's failure came of a lack of memory or descriptors.
bool lackedResources(zip_t* archive) {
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

// One attempt at the write, with `workers` deflate threads.
bool writeWith(unsigned workers, const WriteRequest& request, Failure& failure) {
  const std::string& path = request.archive;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  const bool existed = fs::exists(status);
  if (existed) {
    if (fs::is_directory(status))
      return failure.set(DZIP_E_ARCHIVE_NAME, "cannot write " + inQuotes(path) + ": it is a directory");
    if (!fs::is_regular_file(status) || fs::file_size(path, error) == 0)
      return failure.set(DZIP_E_ARCHIVE_NAME, inQuotes(path) + " is not a ZIP archive");
  }

  zip_error_t openError;
  zip_error_init(&openError);
  ArchiveHandle archive;
  zip_source_t* output = newArchiveFileSource(path, &openError);
  if (output != nullptr) {
    archive.reset(zip_open_from_source(output, ZIP_CREATE, &openError));
    if (!archive) zip_source_free(output);
  }
  if (!archive) {
    const int code = zip_error_code_zip(&openError);
    const std::string why = zip_error_strerror(&openError);
    zip_error_fini(&openError);
    if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
      return failure.set(DZIP_E_ARCHIVE_NAME, inQuotes(path) + " is not a ZIP archive");
    return failure.set(DZIP_E_WRITE, "cannot open " + inQuotes(path) + ": " + why);
  }
  zip_error_fini(&openError);

  for (const Entry& entry : request.entries) {
    if (zip_name_locate(archive.get(), entry.name.c_str(), ZIP_FL_ENC_RAW) >= 0)
      return failure.set(DZIP_E_NAME_CLASH, inQuotes(entry.source) + " would be stored as " +
                                                inQuotes(entry.name) + ", already in " + inQuotes(path));
  }

  if (request.entries.empty()) {
    // Nothing to add: an existing archive stays as it is, and a new one is
    // the 22-byte empty archive, which libzip will not write.
    return existed || writeEmptyArchive(path, failure);
  }

  ReadProgress progress;
  for (const Entry& entry : request.entries) {
    if (entry.directory || entry.link) continue;
    ++progress.filesTotal;
    progress.bytesTotal += entry.size;
  }
  EntryReports reports(request.entries, request.level, request.password != nullptr, output, progress);
  progress.reports = &reports;
  DeflatePipeline pipeline(workers, request.level, kDeflateMemoryBudget, progress);
  const DosTimeRange times = dosTimeRange();
  for (const Entry& entry : request.entries)
    if (!addEntry(archive.get(), request, entry, pipeline, progress, times, failure)) return false;
  if (!pipeline.start()) return failure.set(DZIP_E_WRITE, "out of memory", true);

  if (zip_close(archive.get()) != 0) {
    const std::string readError = progress.firstError();
    if (!readError.empty()) return failure.set(DZIP_E_ITEM, readError, progress.firstErrorLackedResources());
    return failure.set(DZIP_E_WRITE, "cannot write " + inQuotes(path) + ": " + zip_strerror(archive.get()),
                       lackedResources(archive.get()));
  }
  archive.release();  // zip_close() freed it
  reports.finish();
  return true;
}

}  // namespace

bool writeArchive(const WriteRequest& request, Failure& failure) {
  // Every failed attempt leaves the archive as it was, so one that ran out
  // of memory, descriptors or threads is tried again with half the deflate
  // threads, and at last with all work on this thread.
  for (unsigned workers = deflateWorkers();; workers /= 2) {
    Failure attempt;
    bool written;
    try {
      written = writeWith(workers, request, attempt);
    } catch (const std::bad_alloc&) {
      written = attempt.set(DZIP_E_WRITE, "out of memory", true);
    } catch (const std::system_error& error) {
      if (!isLackOfResources(error.code().value()) || error.code().category() != std::generic_category())
        throw;
      written = attempt.set(DZIP_E_WRITE, error.what(), true);
    }
    if (written) return true;
    if (workers == 0 || !attempt.lackOfResources) {
      failure = attempt;
      return false;
    }
  }
}

}  // namespace dzip_writer
