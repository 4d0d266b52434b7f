#include "container/archive_writer.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "container/archive_file_source.h"
#include "container/empty_archive.h"
#include "dzip/dzip.h"
#include "entry_data/deflate_pipeline.h"
#include "entry_data/deflated_source.h"
#include "entry_data/file_source.h"
#include "items/name_checks.h"
#include "platform/crypto.h"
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

// Entries the pipeline deflates (and encrypts); libzip only copies them.
// Stored entries are libzip's to copy and, with a password, to encrypt:
// stored data is always read back through its CRC check, which would take
// ready-made ciphertext for the file's bytes.
bool deflatedByPipeline(const WriteRequest& request, const Entry& entry) {
  return !entry.directory && request.level > 0;
}

bool addEntry(zip_t* archive, const WriteRequest& request, const Entry& entry, DeflatePipeline& pipeline,
              ReadProgress& progress, Failure& failure) {
  zip_int64_t index;
  const bool deflated = deflatedByPipeline(request, entry);
  if (entry.directory) {
    index = zip_dir_add(archive, entry.name.c_str(), nameEncoding(entry.name));
  } else {
    zip_source_t* source = deflated ? newDeflatedSource(archive, pipeline, pipeline.add(entry))
                                    : newFileSource(archive, entry, progress);
    if (source == nullptr)
      return failure.set(DZIP_E_WRITE, "cannot add " + inQuotes(entry.source) + ": " + zip_strerror(archive));
    index = zip_file_add(archive, entry.name.c_str(), source, nameEncoding(entry.name));
    if (index < 0) zip_source_free(source);
  }
  if (index < 0)
    return failure.set(DZIP_E_WRITE, "cannot add " + inQuotes(entry.name) + ": " + zip_strerror(archive));
  const auto at = static_cast<zip_uint64_t>(index);
  bool ok = zip_file_set_mtime(archive, at, entry.mtime, 0) == 0;
  if (ok && !entry.directory) {
    // Deflated data keeps the default method, which makes libzip copy it.
    if (!deflated) ok = zip_set_file_compression(archive, at, ZIP_CM_STORE, 0) == 0;
    // Data the pipeline encrypted is marked AES-256 without a password:
    // libzip writes the AES extra field and finds nothing to encrypt.
    if (ok && request.password != nullptr)
      ok = zip_file_set_encryption(archive, at, ZIP_EM_AES_256, deflated ? nullptr : request.password) == 0;
  }
  if (!ok)
    return failure.set(DZIP_E_WRITE, "cannot add " + inQuotes(entry.name) + ": " + zip_strerror(archive));
  return true;
}

}  // namespace

bool writeArchive(const WriteRequest& request, Failure& failure) {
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
                                                inQuotes(entry.name) + ", already in " + inQuotes(path));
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
  std::unique_ptr<vorn_platform::Pbkdf2HmacSha1> password;
  if (request.password != nullptr) password.reset(new vorn_platform::Pbkdf2HmacSha1(request.password));
  DeflatePipeline pipeline(deflateWorkers(), request.level, kDeflateMemoryBudget, password.get(), progress);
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
