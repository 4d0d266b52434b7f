// deflate-share: one process of the benchmark's limit for one big file.
//
//   deflate-share FILE PART PARTS [LEVEL]
//
// Deflates share PART (0 to PARTS-1) of FILE with libdeflate at LEVEL (5 by
// default), in pieces of 1 MiB as the writer cuts a big file, and prints the
// bytes read and made as one line of JSON. The shares are the file's 1 MiB
// pieces split as evenly as they go, so PARTS processes started at once
// deflate the whole file between them: bench.py times the lot, which is
// what the machine can deflate at that level with every core busy and
// nothing else to do (no archive written, no CRC, no threads to meet).
// Not installed; built with the benchmark only.
#include <libdeflate.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

constexpr std::uint64_t kPiece = 1u << 20;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: deflate-share FILE PART PARTS [LEVEL]\n");
    return 2;
  }
  const long long part = std::strtoll(argv[2], nullptr, 10);
  const long long parts = std::strtoll(argv[3], nullptr, 10);
  const int level = argc == 5 ? std::atoi(argv[4]) : 5;
  if (parts < 1 || part < 0 || part >= parts) {
    std::fprintf(stderr, "deflate-share: PART must lie in 0 to PARTS-1\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary | std::ios::ate);
  if (!file) {
    std::fprintf(stderr, "deflate-share: cannot open %s\n", argv[1]);
    return 1;
  }
  const auto size = static_cast<std::uint64_t>(file.tellg());
  const std::uint64_t pieces = (size + kPiece - 1) / kPiece;
  const std::uint64_t first = pieces * static_cast<std::uint64_t>(part) / static_cast<std::uint64_t>(parts);
  const std::uint64_t end = pieces * static_cast<std::uint64_t>(part + 1) / static_cast<std::uint64_t>(parts);
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  if (compressor == nullptr) {
    std::fprintf(stderr, "deflate-share: no compressor at level %d\n", level);
    return 1;
  }
  std::vector<char> in(kPiece);
  std::vector<char> out(libdeflate_deflate_compress_bound(compressor, kPiece));
  std::uint64_t read = 0;
  std::uint64_t made = 0;
  file.seekg(static_cast<std::streamoff>(first * kPiece));
  for (std::uint64_t piece = first; piece < end; ++piece) {
    file.read(in.data(), static_cast<std::streamsize>(kPiece));
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got == 0) {
      std::fprintf(stderr, "deflate-share: cannot read %s\n", argv[1]);
      return 1;
    }
    read += got;
    made += libdeflate_deflate_compress(compressor, in.data(), got, out.data(), out.size());
  }
  std::printf("{\"read\": %llu, \"made\": %llu}\n", static_cast<unsigned long long>(read),
              static_cast<unsigned long long>(made));
  libdeflate_free_compressor(compressor);
  return 0;
}
