// A libzip source that hands over an entry deflated by the pipeline, and
// encrypted with a password: libzip copies it as it is. A whole file comes
// encrypted from its worker; a big file's pieces are encrypted here, in
// order, as libzip copies them, and their CRCs combined.
#ifndef DZIP_SRC_ENTRY_DATA_DEFLATED_SOURCE_H_
#define DZIP_SRC_ENTRY_DATA_DEFLATED_SOURCE_H_

#include <zip.h>

#include <cstddef>

#include "entry_data/deflate_pipeline.h"

namespace dzip_writer {

// A source for entry `index` of `pipeline`, encrypted with the pipeline's
// password if it has one; the pipeline must outlive zip_close(). The entry
// must keep libzip's default compression method, and with a password be
// marked ZIP_EM_AES_256 without one, so that libzip neither deflates nor
// encrypts the data again. Null (with the archive's error set) on failure.
zip_source_t* newDeflatedSource(zip_t* archive, DeflatePipeline& pipeline, std::size_t index);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_DEFLATED_SOURCE_H_
