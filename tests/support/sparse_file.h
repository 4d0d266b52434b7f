// Big files that take no room on disk: "start", a hole, "end"; for a file
// the writer is to store at a deflate level, random bytes where it samples
// the file (its start, middle and end, 256 KiB each), which deflate does not
// make smaller.
#ifndef VORN_TESTS_SUPPORT_SPARSE_FILE_H_
#define VORN_TESTS_SUPPORT_SPARSE_FILE_H_

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace vorn_testing {

// Creates the folders above `path` too. REQUIRES: `size` is at least 8,
// and with `randomSamples` 1 MiB.
inline void writeSparseFile(const std::string& path, std::uint64_t size, bool randomSamples) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  { std::ofstream(path, std::ios::binary) << "start"; }
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size - 3));
  { std::ofstream(path, std::ios::binary | std::ios::app) << "end"; }
  if (!randomSamples) return;
  constexpr std::uint64_t kSample = 256 << 10;
  std::mt19937 random(7);
  std::string noise(kSample, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  for (const std::uint64_t at : {std::uint64_t{5}, size / 2 - kSample / 2, size - 3 - kSample}) {
    file.seekp(static_cast<std::streamoff>(at));
    file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
  }
}

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_SPARSE_FILE_H_
