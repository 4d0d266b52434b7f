// A libzip source that hands over an entry deflated by the pipeline, and
// encrypted with a password: libzip copies it as it is. A whole file comes
// encrypted from its worker; a big file's pieces are encrypted here, in
// order, as libzip copies them, and their CRCs combined. An entry that
// deflate does not make smaller is handed over as it is, stored, for libzip
// to encrypt with the archive's default password: a whole file as its
// worker read it, a big one read here.
#ifndef DZIP_SRC_ENTRY_DATA_DEFLATED_SOURCE_H_
#define DZIP_SRC_ENTRY_DATA_DEFLATED_SOURCE_H_

#include <zip.h>

#include <cstddef>

#include "entry_data/deflate_pipeline.h"

namespace dzip_writer {

// A source for entry `index` of `pipeline`, to be added as entry
// `entryIndex` of `archive`, encrypted with the pipeline's password if it
// has one; the pipeline must outlive zip_close(). The entry must keep
// libzip's default compression method, and with a password be marked
// ZIP_EM_AES_256 without one, so that libzip neither deflates nor encrypts
// the data again; the source makes it "store" when the data is kept as it
// is, and with a password the archive's default password must then be the
// pipeline's. Null (with the archive's error set) on failure.
zip_source_t* newDeflatedSource(zip_t* archive, zip_uint64_t entryIndex, DeflatePipeline& pipeline,
                                std::size_t index);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_DEFLATED_SOURCE_H_
