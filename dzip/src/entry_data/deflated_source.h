// A libzip source that hands over an entry already deflated by the
// pipeline, or kept as it is when deflating did not make it smaller: libzip
// copies it as it is (encrypting it when asked).
#ifndef DZIP_SRC_ENTRY_DATA_DEFLATED_SOURCE_H_
#define DZIP_SRC_ENTRY_DATA_DEFLATED_SOURCE_H_

#include <zip.h>

#include <cstddef>

#include "entry_data/deflate_pipeline.h"
#include "entry_data/read_progress.h"

namespace dzip_writer {

// A source for job `index` of `pipeline`, to be added as entry `entryIndex`
// of `archive`; the pipeline and `progress` must outlive zip_close(). The
// entry must keep libzip's default compression method so that the data is
// not deflated twice; the source makes it "store" when the job keeps the
// data as it is. Null (with the archive's error set) on failure.
zip_source_t* newDeflatedSource(zip_t* archive, zip_uint64_t entryIndex, DeflatePipeline& pipeline,
                                std::size_t index, ReadProgress& progress);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_DEFLATED_SOURCE_H_
