// A libzip source that hands over an entry made by the pipeline, for
// libzip to copy as it is: deflated, or kept as it is where deflate does
// not make it smaller, and with a password encrypted. Every entry comes
// from the workers ready, encrypted too: a whole file at once, a big one
// piece by piece (their CRCs combined here); only a big file that is stored
// without a password is read here, by libzip.
#ifndef DZIP_SRC_ENTRY_DATA_DEFLATED_SOURCE_H_
#define DZIP_SRC_ENTRY_DATA_DEFLATED_SOURCE_H_

#include <zip.h>

#include <cstddef>
#include <memory>

#include "entry_data/deflate_pipeline.h"

namespace dzip_writer {

// The sources of one archive's pipeline entries, each a few bytes until
// libzip reaches it. Must outlive the archive: zip_close() and
// zip_discard() free the sources. Used by one thread.
class DeflatedSources {
 public:
  DeflatedSources();
  ~DeflatedSources();
  DeflatedSources(const DeflatedSources&) = delete;
  DeflatedSources& operator=(const DeflatedSources&) = delete;

  // The archive, its own source (asked where it writes) and the pipeline
  // the sources come from, before the first add(); all must outlive
  // zip_close().
  void use(zip_t* archive, zip_source_t* output, DeflatePipeline& pipeline);

  // A source for entry `index` of the pipeline, to be added as entry
  // `entryIndex` of the archive, encrypted with the pipeline's password if
  // it has one. The entry must keep libzip's default compression method,
  // and with a password be marked ZIP_EM_AES_256 without one, so that
  // libzip neither deflates nor encrypts the data again; without a password
  // the source makes the entry "store" when the data is kept as it is. The
  // entry's data never ends at byte 0xFFFFFFFF (entry_data/entry_end.h): a
  // deflated file in pieces whose data would end there, or be that long,
  // gets an empty stored block before its last piece. Null (with the
  // archive's error set) on failure.
  zip_source_t* add(zip_uint64_t entryIndex, std::size_t index);

  struct Source;  // what each holds

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_DEFLATED_SOURCE_H_
