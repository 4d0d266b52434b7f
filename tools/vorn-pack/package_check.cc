#include "package_check.h"

#include <zip.h>

#include <memory>
#include <vector>

#include "platform/printable_text.h"

namespace vorn_pack {

namespace {

struct Discard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

std::string quoted(const char* name) {
  return "'" + vorn_platform::printableText(name == nullptr ? "" : name) + "'";
}

// Reads one entry to its end; "" when it reads clean.
std::string readEntry(zip_t* archive, zip_uint64_t index, const std::string& password,
                      std::vector<char>& buffer) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0)
    return "entry " + std::to_string(index) + ": " + zip_strerror(archive);
  const std::string name = quoted(stat.name);
  const bool encrypted =
      (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
  if (encrypted && password.empty()) return name + ": encrypted, and no password was given";
  zip_file_t* file = encrypted ? zip_fopen_index_encrypted(archive, index, 0, password.c_str())
                               : zip_fopen_index(archive, index, 0);
  if (file == nullptr) return name + ": " + zip_strerror(archive);
  std::uint64_t total = 0;
  zip_int64_t got;
  while ((got = zip_fread(file, buffer.data(), buffer.size())) > 0) total += static_cast<std::uint64_t>(got);
  std::string problem;
  if (got < 0) problem = name + ": " + zip_file_strerror(file);
  if (zip_fclose(file) != 0 && problem.empty()) problem = name + ": " + zip_strerror(archive);
  if (problem.empty() && (stat.valid & ZIP_STAT_SIZE) != 0 && total != stat.size)
    problem = name + ": " + std::to_string(total) + " bytes read, " + std::to_string(stat.size) + " listed";
  return problem;
}

}  // namespace

CheckResult checkPackage(const std::string& path, const std::string& password) {
  CheckResult result;
  int code = 0;
  std::unique_ptr<zip_t, Discard> archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    result.problem = std::string("it does not open: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    return result;
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::vector<char> buffer(1 << 16);
  for (zip_int64_t i = 0; i < count; ++i) {
    result.problem = readEntry(archive.get(), static_cast<zip_uint64_t>(i), password, buffer);
    if (!result.problem.empty()) return result;
    ++result.entries;
  }
  result.passed = true;
  return result;
}

}  // namespace vorn_pack
