// ScratchDir: a fresh directory per test, removed with everything in it.
#ifndef VORN_TESTS_SUPPORT_SCRATCH_DIR_H_
#define VORN_TESTS_SUPPORT_SCRATCH_DIR_H_

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/run_command.h"

namespace vorn_testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 32; ++attempt) {
      const std::filesystem::path candidate =
          std::filesystem::temp_directory_path() / ("vorn-test-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
        root_ = candidate;
        return;
      }
    }
    throw std::runtime_error("cannot create a scratch directory");
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
#if defined(_WIN32)
    // Under Wine every file made writable and removed one at a time is
    // several round trips through Wine's own processes (minutes for a tree
    // of 70,000 files): a large tree is removed from the Unix side in one
    // command, and what is left (not under Wine) as below.
    std::size_t entries = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::none, ignored);
         it != std::filesystem::recursive_directory_iterator() && entries <= kLargeTree;
         it.increment(ignored))
      ++entries;
    if (entries > kLargeTree) {
      const std::string quoted = shellQuoted(root_.string());
      runCommand("chmod -R u+rwX " + quoted + " 2>/dev/null; rm -rf " + quoted);
      if (!std::filesystem::exists(root_, ignored)) return;
    }
#endif
    // Make everything writable again so a test that took rights away
    // still leaves nothing behind.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::none, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (!it->is_symlink(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(root_, ignored);
#if defined(_WIN32)
    // The C library's folder listing stops at MAX_PATH; under Wine the
    // Unix side removes what a deep test left.
    if (std::filesystem::exists(root_, ignored)) runCommand("rm -rf " + shellQuoted(root_.string()));
#endif
  }

  const std::filesystem::path& root() const { return root_; }
  std::string path(const std::string& name) const { return (root_ / name).string(); }

  // Writes a file (creating parent directories) and returns its path.
  std::string write(const std::string& name, const std::string& content) const {
    const std::filesystem::path file = root_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    return file.string();
  }

 private:
#if defined(_WIN32)
  static constexpr std::size_t kLargeTree = 1000;
#endif
  std::filesystem::path root_;
};

// The names in the folder `dir`, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_SCRATCH_DIR_H_
