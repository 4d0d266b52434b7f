// Setting the temporary directory for the length of a test, on POSIX
// (TMPDIR) and on Windows (TMP and TEMP).
#ifndef VORN_TESTS_SUPPORT_TEMPORARY_DIRECTORY_OVERRIDE_H_
#define VORN_TESTS_SUPPORT_TEMPORARY_DIRECTORY_OVERRIDE_H_

#include <cstdlib>
#include <string>
#include <vector>

namespace vorn_testing {

inline void setEnv(const std::string& name, const std::string& value) {
#if defined(_WIN32)
  _putenv_s(name.c_str(), value.c_str());
#else
  ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unsetEnv(const std::string& name) {
#if defined(_WIN32)
  _putenv_s(name.c_str(), "");
#else
  ::unsetenv(name.c_str());
#endif
}

// Points the system temporary directory at `directory` until destroyed.
class TemporaryDirectoryOverride {
 public:
  explicit TemporaryDirectoryOverride(const std::string& directory) {
    for (const char* name : kNames) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    }
    set(directory);
  }
  TemporaryDirectoryOverride(const TemporaryDirectoryOverride&) = delete;
  TemporaryDirectoryOverride& operator=(const TemporaryDirectoryOverride&) = delete;
  ~TemporaryDirectoryOverride() {
    for (const Saved& saved : saved_) {
      if (saved.had)
        setEnv(saved.name, saved.value);
      else
        unsetEnv(saved.name);
    }
  }
  void set(const std::string& directory) {
    for (const char* name : kNames) setEnv(name, directory);
  }

 private:
  struct Saved {
    std::string name;
    bool had;
    std::string value;
  };
#if defined(_WIN32)
  static constexpr const char* kNames[] = {"TMP", "TEMP"};
#else
  static constexpr const char* kNames[] = {"TMPDIR"};
#endif
  std::vector<Saved> saved_;
};

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_TEMPORARY_DIRECTORY_OVERRIDE_H_
