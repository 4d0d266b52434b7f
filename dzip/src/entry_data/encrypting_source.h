// A libzip source that hands over the data of another source, the entry's
// data as it is to be stored (a file's bytes, or a deflate stream), as
// WinZip AES-256 data for libzip to copy as it is. For the few entries that
// are streamed rather than made by the workers (stored files too big to be
// read whole, files at the ZIP64 boundary): their keys are derived, and
// their data encrypted, on the thread that writes the archive.
#ifndef DZIP_SRC_ENTRY_DATA_ENCRYPTING_SOURCE_H_
#define DZIP_SRC_ENTRY_DATA_ENCRYPTING_SOURCE_H_

#include <zip.h>

#include "platform/crypto.h"

namespace dzip_writer {

// A source over `data` (a source of `archive`, which it takes over, also
// when it fails), encrypted with `password`, which must outlive
// zip_close(). Its stat is that of `data` with the AES sizes, method and a
// CRC of 0 (the authentication code checks the data): stored data is
// reported deflated until it has all been handed over, so that libzip
// neither recompresses it nor reads it through its CRC check, which would
// take the ciphertext for the entry's bytes; the entry must therefore keep
// libzip's default compression method and be marked ZIP_EM_AES_256
// without a password. Null (with the archive's error set) on failure.
zip_source_t* newEncryptingSource(zip_t* archive, zip_source_t* data,
                                  const vorn_platform::Pbkdf2HmacSha1& password);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_ENCRYPTING_SOURCE_H_
