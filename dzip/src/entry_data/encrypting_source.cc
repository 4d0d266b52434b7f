/*
 * Wraps one libzip source in another that encrypts its bytes as they are read. Opening it starts
 * the cipher, which fills the header; reads then give the header, the inner source's data
 * encrypted in place, and last the authentication code. The counters and flags in EncryptingSource
 * record how far this has got, and stat() uses them too. Errors of the inner source are copied to
 * the outer one, which owns it and frees it.
 */
#include "entry_data/encrypting_source.h"

#include <cstring>
#include <new>

#include "entry_data/winzip_aes.h"
#include "libzip_source_state.h"

namespace dzip_writer {

namespace {

struct EncryptingSource : LibzipSourceState {
  zip_source_t* data = nullptr;
  const vorn_platform::Pbkdf2HmacSha1* password = nullptr;
  WinZipAesEncryptor aes;
  unsigned char header[kAesHeaderLength];
  unsigned char code[kAesCodeLength];
  std::size_t headerOut = 0;  // bytes of the header handed over
  std::size_t codeOut = 0;    // of the code
  bool dataDone = false;      // `data` has handed over all it has
  bool complete = false;      // every byte handed over
};

zip_int64_t dataFailure(EncryptingSource& source) {
  const zip_error_t* error = zip_source_error(source.data);
  zip_error_set(&source.error, zip_error_code_zip(error), zip_error_code_system(error));
  return -1;
}

zip_int64_t cryptoFailure(EncryptingSource& source) {
  zip_error_set(&source.error, ZIP_ER_INTERNAL, 0);
  return -1;
}

// Resets the progress first, so that a source opened again starts over from the header.
zip_int64_t open(EncryptingSource& source) {
  source.headerOut = source.codeOut = 0;
  source.dataDone = source.complete = false;
  if (zip_source_open(source.data) < 0) return dataFailure(source);
  if (!source.aes.begin(*source.password, source.header)) {
    // The inner source is already open here, and would stay so once this open has failed.
    zip_source_close(source.data);
    return cryptoFailure(source);
  }
  return 0;
}

// Hands over what is left of `part`, up to `length` bytes, and moves `out` on. With 10 bytes of
// which 8 are out, a `length` of 100 gives 2, and the next call 0.
std::size_t copyFrom(const unsigned char* part, std::size_t size, std::size_t& out, void* data,
                     zip_uint64_t length) {
  const std::size_t left = size - out;
  const std::size_t count = length < left ? static_cast<std::size_t>(length) : left;
  std::memcpy(data, part + out, count);
  out += count;
  return count;
}

// One call never mixes two parts, so it may return less than `length` before the end.
zip_int64_t read(EncryptingSource& source, void* data, zip_uint64_t length) {
  if (source.headerOut < kAesHeaderLength)
    return static_cast<zip_int64_t>(
        copyFrom(source.header, kAesHeaderLength, source.headerOut, data, length));
  if (!source.dataDone) {
    const zip_int64_t got = zip_source_read(source.data, data, length);
    if (got < 0) return dataFailure(source);
    if (got > 0) {
      if (!source.aes.encrypt(static_cast<unsigned char*>(data), static_cast<std::size_t>(got)))
        return cryptoFailure(source);
      return got;
    }
    // Set before the code is made, so that finish() runs once and later reads go straight to the
    // code.
    source.dataDone = true;
    if (!source.aes.finish(source.code)) return cryptoFailure(source);
  }
  const std::size_t count = copyFrom(source.code, kAesCodeLength, source.codeOut, data, length);
  // Only the read that returns 0, the end for libzip, completes the source; stat() then gives the
  // true method.
  if (count == 0) source.complete = true;
  return static_cast<zip_int64_t>(count);
}

zip_int64_t stat(EncryptingSource& source, void* data, zip_uint64_t length) {
  zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source.error);
  if (st == nullptr) return -1;
  zip_stat_t inner;
  if (zip_source_stat(source.data, &inner) < 0) return dataFailure(source);
  *st = inner;
  // An inner source that names no method, such as one giving just size and time, counts as stored.
  const bool stored = (inner.valid & ZIP_STAT_COMP_METHOD) == 0 || inner.comp_method == ZIP_CM_STORE;
  if (stored && (inner.valid & ZIP_STAT_SIZE) != 0) {
    // Stored data takes as much room as its plain size: 1000 bytes become 1000 plus kAesOverhead
    // below, while `size` stays 1000.
    st->comp_size = inner.size;
    st->valid |= ZIP_STAT_COMP_SIZE;
  }
  if ((st->valid & ZIP_STAT_COMP_SIZE) != 0) st->comp_size += kAesOverhead;
  st->comp_method = stored && !source.complete ? ZIP_CM_DEFLATE : stored ? ZIP_CM_STORE : inner.comp_method;
  st->encryption_method = ZIP_EM_AES_256;
  st->crc = 0;
  st->valid |= ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_CRC;
  return 0;
}

zip_int64_t answer(EncryptingSource& source, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_OPEN:
      return open(source);
    case ZIP_SOURCE_READ:
      return read(source, data, length);
    case ZIP_SOURCE_CLOSE:
      return zip_source_close(source.data) < 0 ? dataFailure(source) : 0;
    case ZIP_SOURCE_STAT:
      return stat(source, data, length);
    case ZIP_SOURCE_FREE:
      zip_source_free(source.data);
      delete &source;
      return 0;
    default:
      return answerReadSourceCommand(source, data, length, command);
  }
}

}  // namespace

zip_source_t* newEncryptingSource(zip_t* archive, zip_source_t* data,
                                  const vorn_platform::Pbkdf2HmacSha1& password) {
  // Passes on a null, so a call that makes the inner source can be nested in this one.
  if (data == nullptr) return nullptr;
  EncryptingSource* source = new (std::nothrow) EncryptingSource;
  if (source == nullptr) {
    zip_source_free(data);
    return nullptr;
  }
  source->data = data;
  source->password = &password;
  zip_source_t* made = zip_source_function(archive, guardedCallback<EncryptingSource, answer>, source);
  // Without a libzip source no ZIP_SOURCE_FREE will come, so both are freed here.
  if (made == nullptr) {
    zip_source_free(data);
    delete source;
  }
  return made;
}

}  // namespace dzip_writer
