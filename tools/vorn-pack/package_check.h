// --test: the new package read back through libzip before it replaces the
// old one, as a reader would read it.
#ifndef VORN_TOOLS_VORN_PACK_PACKAGE_CHECK_H_
#define VORN_TOOLS_VORN_PACK_PACKAGE_CHECK_H_

#include <cstdint>
#include <string>

namespace vorn_pack {

struct CheckResult {
  bool passed = false;
  std::uint64_t entries = 0;  // how many were read
  std::string problem;        // when it failed: what, naming the entry
};

// Opens the archive at `path` with libzip's consistency checks, then reads
// every entry whole, decrypting with `password` what is encrypted, so that
// each CRC (of an unencrypted entry: AE-2 entries store none), each AES
// authentication code and each size is checked.
CheckResult checkPackage(const std::string& path, const std::string& password);

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_PACKAGE_CHECK_H_
