// Setting the temporary directory for the length of a test, on POSIX
// (TMPDIR) and on Windows (TMP and TEMP).
#ifndef VORN_TESTS_SUPPORT_TEMPORARY_DIRECTORY_OVERRIDE_H_
#define VORN_TESTS_SUPPORT_TEMPORARY_DIRECTORY_OVERRIDE_H_

#include <cstdlib>
#include <filesystem>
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

// Points the temporary directory at a folder named in UTF-8 until destroyed:
// on Windows set as UTF-16, so the name may hold characters the code page
// lacks (as a user's profile folder may); on POSIX as the bytes it is.
class Utf8TemporaryDirectoryOverride {
 public:
  explicit Utf8TemporaryDirectoryOverride(const std::string& utf8Directory) {
#if defined(_WIN32)
    const std::wstring wide = std::filesystem::u8path(utf8Directory).wstring();
    for (const wchar_t* name : {L"TMP", L"TEMP"}) {
      const wchar_t* old = _wgetenv(name);
      saved_.push_back({name, old != nullptr, old != nullptr ? old : L""});
      _wputenv_s(name, wide.c_str());
    }
#else
    const char* old = std::getenv("TMPDIR");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setEnv("TMPDIR", utf8Directory);
#endif
  }
  Utf8TemporaryDirectoryOverride(const Utf8TemporaryDirectoryOverride&) = delete;
  Utf8TemporaryDirectoryOverride& operator=(const Utf8TemporaryDirectoryOverride&) = delete;
  ~Utf8TemporaryDirectoryOverride() {
#if defined(_WIN32)
    for (const Saved& saved : saved_) _wputenv_s(saved.name.c_str(), saved.had ? saved.value.c_str() : L"");
#else
    if (had_)
      setEnv("TMPDIR", old_);
    else
      unsetEnv("TMPDIR");
#endif
  }

 private:
#if defined(_WIN32)
  struct Saved {
    std::wstring name;
    bool had;
    std::wstring value;
  };
  std::vector<Saved> saved_;
#else
  bool had_ = false;
  std::string old_;
#endif
};

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_TEMPORARY_DIRECTORY_OVERRIDE_H_
