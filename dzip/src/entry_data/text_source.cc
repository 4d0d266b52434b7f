/*
 * Serves a short text from memory as an entry's data, described to libzip as stored and
 * unencrypted. newTextSource() fills a TextSource and hands it over with answer() as its callback,
 * which libzip then drives by open, read, stat, close and free. The text is viewed, not owned, so
 * its bytes must outlive the source.
 */
#include "entry_data/text_source.h"

#include <cstring>
#include <new>

#include "libzip_source_state.h"

namespace dzip_writer {

namespace {

struct TextSource : LibzipSourceState {
  EntryPlace place;
  const Entry* entry = nullptr;
  ReadProgress* progress = nullptr;
  std::string_view text;
  std::size_t offset = 0;
  bool placed = false;  // the first stat, before the local header, is answered
};

zip_int64_t stat(TextSource& source, void* data, zip_uint64_t length) {
  zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source.error);
  if (st == nullptr) return -1;
  zip_stat_init(st);
  st->size = source.text.size();
  st->comp_size = source.text.size();
  st->comp_method = ZIP_CM_STORE;
  st->encryption_method = ZIP_EM_NONE;
  st->mtime = source.entry->status.modified;
  st->valid =
      ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
  // Only the first answer may leave the sizes out, where the local header needs its Zip64 field;
  // later stats give them.
  if (!source.placed) {
    source.placed = true;
    if (needsLocalZip64Field(source.place, source.text.size()))
      st->valid &= ~static_cast<zip_uint64_t>(ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE);
  }
  return sizeof *st;
}

zip_int64_t answer(TextSource& source, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_OPEN:
      if (!dataEndsClearOfZip64Limit(source.place, *source.entry, source.text.size(), *source.progress)) {
        zip_error_set(&source.error, ZIP_ER_WRITE, 0);
        return -1;
      }
      // A source opened again starts over from the first byte.
      source.offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // With 10 bytes of text and room for 8192, the first read gives 10 and the next 0, which
      // ends the data. An empty text gives 0 at once and skips memcpy(), as its pointer may be
      // null.
      const std::size_t left = source.text.size() - source.offset;
      const std::size_t count = length < left ? static_cast<std::size_t>(length) : left;
      if (count > 0) std::memcpy(data, source.text.data() + source.offset, count);
      source.offset += count;
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT:
      return stat(source, data, length);
    case ZIP_SOURCE_FREE:
      delete &source;
      return 0;
    default:
      return answerReadSourceCommand(source, data, length, command);
  }
}

}  // namespace

zip_source_t* newTextSource(const EntryPlace& place, const Entry& entry, std::string_view text,
                            ReadProgress& progress) {
  TextSource* source = new (std::nothrow) TextSource;
  if (source != nullptr) {
    source->place = place;
    source->entry = &entry;
    source->progress = &progress;
    source->text = text;
  }
  return newStateSource(place.archive, guardedCallback<TextSource, answer>, source);
}

}  // namespace dzip_writer
