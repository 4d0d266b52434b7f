// A libzip source over a few bytes that an entry holds until zip_close(): a
// link's target text, or a directory's nothing. It answers libzip as
// libzip's own buffer source does, and keeps the entry's end off
// 0xFFFFFFFF (entry_data/entry_end.h).
#ifndef DZIP_SRC_ENTRY_DATA_TEXT_SOURCE_H_
#define DZIP_SRC_ENTRY_DATA_TEXT_SOURCE_H_

#include <zip.h>

#include <string_view>

#include "entry_data/entry_end.h"
#include "entry_data/read_progress.h"
#include "items/entry.h"

namespace dzip_writer {

// A source of `text` for `entry`, to be added at `place` (`place.archive`
// owns it once added); `entry`, `text` and `progress` live until
// zip_close() returns. Null (with the archive's error set) on failure.
zip_source_t* newTextSource(const EntryPlace& place, const Entry& entry, std::string_view text,
                            ReadProgress& progress);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_TEXT_SOURCE_H_
