#include "container/archive_writer.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "container/archive_file_source.h"
#include "container/empty_archive.h"
#include "dzip/dzip.h"
#include "entry_data/deflate_pipeline.h"
#include "entry_data/deflated_source.h"
#include "entry_data/file_source.h"
#include "items/name_checks.h"
#include "platform/file_tree.h"
#include "process_settings.h"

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
  return !entry.directory && request.level > 0 && entry.size <= kInMemoryDeflateLimit;
}

bool addEntry(zip_t* archive, const WriteRequest& request, const Entry& entry, DeflatePipeline& pipeline,
              ReadProgress& progress, Failure& failure) {
  zip_int64_t index;
  const bool inMemory = deflatedInMemory(request, entry);
  if (entry.directory) {
    index = zip_dir_add(archive, entry.name.c_str(), nameEncoding(entry.name));
  } else {
    zip_source_t* source = inMemory ? newDeflatedSource(archive, pipeline, pipeline.add(entry), progress)
                                    : newFileSource(archive, entry, progress);
    if (source == nullptr)
      return failure.set(DZIP_E_WRITE, "cannot add " + inQuotes(entry.source) + ": " + zip_strerror(archive));
    index = zip_file_add(archive, entry.name.c_str(), source, nameEncoding(entry.name));
    if (index < 0) zip_source_free(source);
  }
  if (index < 0)
    return failure.set(DZIP_E_WRITE,
                       "cannot add " + entryInQuotes(entry.name) + ": " + zip_strerror(archive));
  const auto at = static_cast<zip_uint64_t>(index);
  bool ok = zip_file_set_mtime(archive, at, entry.mtime, 0) == 0;
  if (ok && !entry.directory) {
    // Deflated data keeps the default method, which makes libzip copy it.
    if (!inMemory)
      ok = zip_set_file_compression(archive, at, request.level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                    static_cast<zip_uint32_t>(request.level)) == 0;
    if (ok && request.password != nullptr)
      ok = zip_file_set_encryption(archive, at, ZIP_EM_AES_256, request.password) == 0;
  }
  if (!ok)
    return failure.set(DZIP_E_WRITE,
                       "cannot add " + entryInQuotes(entry.name) + ": " + zip_strerror(archive));
  return true;
}

}  // namespace

bool writeArchive(const WriteRequest& request, Failure& failure) {
  const std::string& path = request.archive;
  vorn_platform::FileInfo status;
  const bool existed =
      vorn_platform::examinePath(path, true, status) && status.type != vorn_platform::FileType::kNone;
  if (existed) {
    if (status.type == vorn_platform::FileType::kDirectory)
      return failure.set(DZIP_E_ARCHIVE_NAME, "cannot write " + inQuotes(path) + ": it is a directory");
    if (status.type != vorn_platform::FileType::kRegular || status.size == 0)
      return failure.set(DZIP_E_ARCHIVE_NAME, inQuotes(path) + " is not a ZIP archive");
  }

  zip_error_t openError;
  zip_error_init(&openError);
  ArchiveHandle archive;
  if (zip_source_t* source = newArchiveFileSource(path, &openError)) {
    archive.reset(zip_open_from_source(source, ZIP_CREATE, &openError));
    if (!archive) zip_source_free(source);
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
                                                entryInQuotes(entry.name) + ", already in " + inQuotes(path));
  }

  if (request.entries.empty()) {
    // Nothing to add: an existing archive stays as it is, and a new one is
    // the 22-byte empty archive, which libzip will not write.
    return existed || writeEmptyArchive(path, failure);
  }

  ReadProgress progress;
  for (const Entry& entry : request.entries) {
    if (entry.directory) continue;
    ++progress.filesTotal;
    progress.bytesTotal += entry.size;
  }
  DeflatePipeline pipeline(deflateWorkers(), request.level, kDeflateMemoryBudget, progress);
  for (const Entry& entry : request.entries)
    if (!addEntry(archive.get(), request, entry, pipeline, progress, failure)) return false;
  if (!pipeline.start()) return failure.set(DZIP_E_WRITE, "out of memory");

  if (zip_close(archive.get()) != 0) {
    const std::string readError = progress.firstError();
    if (!readError.empty()) return failure.set(DZIP_E_ITEM, readError);
    return failure.set(DZIP_E_WRITE, "cannot write " + inQuotes(path) + ": " + zip_strerror(archive.get()));
  }
  archive.release();  // zip_close() freed it
  return true;
}

}  // namespace dzip_writer
