/*
 * Turns an entry's file status into the metadata libzip stores with it. setEntryAttributes()
 * drives the work for one entry: external attributes first, then the MS-DOS time, then the extra
 * field where the time fits. The caller takes a DosTimeRange beforehand and passes it in, so that
 * clamping uses the same limits for each entry.
 */
#include "container/entry_attributes.h"

#include <ctime>
#include <limits>

#include "platform/local_time.h"

namespace dzip_writer {

namespace {

// The Unix file types as ZIP archives store them, whatever the system's own
// <sys/stat.h> says (Windows has no S_IFLNK).
constexpr zip_uint32_t kUnixRegularFile = 0100000;
constexpr zip_uint32_t kUnixDirectory = 0040000;
constexpr zip_uint32_t kUnixSymbolicLink = 0120000;

constexpr zip_uint32_t kDosReadOnly = 0x01;
constexpr zip_uint32_t kDosDirectory = 0x10;

constexpr zip_uint16_t kExtendedTimestamp = 0x5455;
constexpr zip_uint8_t kModificationTimePresent = 0x01;

std::tm localTimeAt(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value leaves it to the conversion to find out whether daylight saving time applies
  // at that date.
  local.tm_isdst = -1;
  return local;
}

// `seconds`, one second earlier when its local second is odd.
std::int64_t evenLocalSecondAtOrBefore(std::int64_t seconds) {
  std::tm local{};
  return vorn_platform::localTimeOf(seconds, local) && local.tm_sec % 2 != 0 ? seconds - 1 : seconds;
}

}  // namespace

ExternalAttributes externalAttributesOf(const Entry& entry) {
  ExternalAttributes result;
  // These bits go into the low byte on either system, so readers that know only MS-DOS attributes
  // still see them.
  const zip_uint32_t dos =
      (entry.status.readOnly ? kDosReadOnly : 0) | (entry.directory() ? kDosDirectory : 0);
  if (!entry.status.unixPermissions) {
    result.system = ZIP_OPSYS_DOS;
    result.attributes = dos;
    return result;
  }
  const zip_uint32_t type = entry.directory() ? kUnixDirectory
                            : entry.link()    ? kUnixSymbolicLink
                                              : kUnixRegularFile;
  // The mask drops the set-user-ID, set-group-ID and sticky bits.
  const zip_uint32_t permissions = entry.link() ? 0777 : entry.status.permissions & 0777;
  result.system = ZIP_OPSYS_UNIX;
  // A regular file with 0755 gives 0100755, or 0x81ED, and so 0x81ED0000; a read-only one would
  // end in 01.
  result.attributes = (type | permissions) << 16 | dos;
  return result;
}

DosTimeRange dosTimeRange() {
  DosTimeRange range;
  if (!vorn_platform::instantOfLocalTime(localTimeAt(1980, 1, 1, 0, 0, 0), range.earliest))
    range.earliest = 315532800;  // 1980-01-01 00:00:00 UTC
  // The last second is 58 because the MS-DOS time field counts in steps of two seconds.
  if (!vorn_platform::instantOfLocalTime(localTimeAt(2107, 12, 31, 23, 59, 58), range.latest))
    range.latest = std::numeric_limits<std::int64_t>::max();
  // libzip takes the time as a time_t and converts it with localtime() itself.
  const auto timeLimit = static_cast<std::int64_t>(std::numeric_limits<std::time_t>::max());
  // With a 32-bit time_t the limit 2147483647 falls on an odd second in zones with whole-minute
  // offsets, so 2147483646 is used; rounding up would overflow.
  if (timeLimit < range.latest) range.latest = evenLocalSecondAtOrBefore(timeLimit);
  return range;
}

std::int64_t dosFieldTime(std::int64_t mtime, const DosTimeRange& range) {
  if (mtime <= range.earliest) return range.earliest;
  std::tm local{};
  // 12:00:07 becomes 12:00:08, and second 59 moves on to the next minute. When the local time
  // can't be found, the time stays unrounded.
  const std::int64_t rounded =
      vorn_platform::localTimeOf(mtime, local) && local.tm_sec % 2 != 0 ? mtime + 1 : mtime;
  return rounded < range.latest ? rounded : range.latest;
}

bool extendedTimestampHolds(std::int64_t mtime) { return mtime >= 0 && mtime <= 0xFFFFFFFFLL; }

bool setEntryAttributes(zip_t* archive, zip_uint64_t index, const Entry& entry, const DosTimeRange& range) {
  const ExternalAttributes external = externalAttributesOf(entry);
  if (zip_file_set_external_attributes(archive, index, 0, external.system, external.attributes) != 0)
    return false;
  if (zip_file_set_mtime(archive, index, static_cast<std::time_t>(dosFieldTime(entry.status.modified, range)),
                         0) != 0)
    return false;
  // A time outside the field's range is no failure: the entry then carries the clamped MS-DOS time
  // alone.
  if (!extendedTimestampHolds(entry.status.modified)) return true;
  // Flags (the modification time only), then the time, little-endian; the
  // same in the local and the central header.
  const auto seconds = static_cast<std::uint32_t>(entry.status.modified);
  // Shifting fixes the byte order whatever the machine's own: 0x12345678 is stored as 01 78 56 34
  // 12.
  const zip_uint8_t field[5] = {
      kModificationTimePresent, static_cast<zip_uint8_t>(seconds), static_cast<zip_uint8_t>(seconds >> 8),
      static_cast<zip_uint8_t>(seconds >> 16), static_cast<zip_uint8_t>(seconds >> 24)};
  return zip_file_extra_field_set(archive, index, kExtendedTimestamp, ZIP_EXTRA_FIELD_NEW, field,
                                  sizeof field, ZIP_FL_LOCAL | ZIP_FL_CENTRAL) == 0;
}

}  // namespace dzip_writer
