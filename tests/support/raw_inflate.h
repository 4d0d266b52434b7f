// A raw deflate stream inflated with zlib, for tests that check deflated
// data without a reader of whole archives.
#ifndef VORN_TESTS_SUPPORT_RAW_INFLATE_H_
#define VORN_TESTS_SUPPORT_RAW_INFLATE_H_

#include <zlib.h>

#include <string>
#include <vector>

namespace vorn_testing {

// The whole stream inflated; "!" when zlib refuses it or it does not end
// exactly at its last byte.
inline std::string inflated(const std::string& stream) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return "!";
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&z, Z_NO_FLUSH);
    out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
  }
  const bool whole = result == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole ? out : "!";
}

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_RAW_INFLATE_H_
