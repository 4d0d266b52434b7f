// The time no entry of a reproducible package may be later than: from
// --mtime or from SOURCE_DATE_EPOCH, the reproducible-builds convention.
#ifndef VORN_TOOLS_VORN_PACK_SOURCE_DATE_H_
#define VORN_TOOLS_VORN_PACK_SOURCE_DATE_H_

#include <cstdint>
#include <string>

namespace vorn_pack {

// The latest time this tool accepts: 9999-12-31T23:59:59 UTC.
constexpr std::int64_t kLatestTime = 253402300799;

// Reads decimal seconds since 1970, as SOURCE_DATE_EPOCH holds them: digits
// only, from 0 to kLatestTime. False for anything else.
bool parseEpochSeconds(const std::string& text, std::int64_t& seconds);

// Reads what --mtime takes: seconds as parseEpochSeconds() reads them,
// optionally after an '@', or a UTC date and time YYYY-MM-DD, YYYY-MM-DDTHH:MM
// or YYYY-MM-DDTHH:MM:SS (a space may stand for the 'T', a 'Z' may follow),
// from 1970 on. False for anything else, an impossible date included.
bool parseTime(const std::string& text, std::int64_t& seconds);

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_SOURCE_DATE_H_
