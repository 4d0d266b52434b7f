#include "entry_data/entry_end.h"

#include <cstring>

#include "failure.h"

namespace dzip_writer {

namespace {

constexpr std::uint64_t kLocalHeaderFixed = 30;  // signature to extra field length
constexpr std::uint64_t kExtraFieldHeader = 4;   // its ID and length
constexpr std::uint64_t kAesExtraField = 4 + 7;  // version, vendor, strength, method

// The local header libzip writes for an entry whose sizes are below
// 0xFFFFFFFF, when the stat gives them: its fixed 30 bytes, the name as stored,
// the extra fields set for the local header (the extended timestamp), and
// with AES the field libzip adds.
std::uint64_t foretoldLocalHeader(const EntryPlace& place) {
  std::uint64_t length = kLocalHeaderFixed;
  if (const char* name = zip_get_name(place.archive, place.index, ZIP_FL_ENC_RAW))
    length += std::strlen(name);
  const zip_int16_t fields = zip_file_extra_fields_count(place.archive, place.index, ZIP_FL_LOCAL);
  for (zip_int16_t i = 0; i < fields; ++i) {
    zip_uint16_t fieldLength = 0;
    if (zip_file_extra_field_get(place.archive, place.index, static_cast<zip_uint16_t>(i), nullptr,
                                 &fieldLength, ZIP_FL_LOCAL) != nullptr)
      length += kExtraFieldHeader + fieldLength;
  }
  return length + (place.encrypted ? kAesExtraField : 0);
}

}  // namespace

std::uint64_t writePosition(const EntryPlace& place) {
  const zip_int64_t position = zip_source_tell_write(place.output);
  return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

bool needsLocalZip64Field(const EntryPlace& place, std::uint64_t length) {
  // Data of 4 GiB or more cannot end below 4 GiB, and has ZIP64 fields of
  // its own.
  if (length >= kZip64Limit || place.output == nullptr) return false;
  return endsAtZip64Limit(writePosition(place) + foretoldLocalHeader(place), length);
}

bool dataEndsClearOfZip64Limit(const EntryPlace& place, const Entry& entry, std::uint64_t length,
                               ReadProgress& progress) {
  if (place.output == nullptr || !endsAtZip64Limit(writePosition(place), length)) return true;
  Failure failure;
  failure.set(DZIP_E_WRITE, "cannot add " + quoted(entry.source()) +
                                ": its data would end at byte 4294967295 of the archive, whose offset "
                                "libzip cannot write");
  progress.fail(failure);
  return false;
}

}  // namespace dzip_writer
