#include "exclusions.h"

#include <filesystem>
#include <system_error>

#include "dzip/dzip.h"
#include "platform/pattern.h"

namespace vorn_pack {

namespace {

int refuseExcluded(const char* name, const char* /*source*/, void* context) {
  return static_cast<const Exclusions*>(context)->excludes(name) ? 1 : 0;
}

}  // namespace

bool Exclusions::excludes(const std::string& entryName) const {
  // A directory's name is tried with its '/' and without, as bsdtar tries
  // it: "build" and "tree/*" both leave out "tree/".
  std::string bare = entryName;
  if (!bare.empty() && bare.back() == '/') bare.pop_back();
  const bool directory = bare.size() != entryName.size();
  for (const std::string& pattern : patterns_) {
    for (std::string::size_type start = 0;;) {
      const std::string tail = bare.substr(start);
      if (vorn_platform::matchesPattern(pattern, tail) ||
          (directory && vorn_platform::matchesPattern(pattern, tail + "/")))
        return true;
      const std::string::size_type slash = bare.find('/', start);
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }
  return false;
}

std::string Exclusions::entryNameOf(const std::string& item) {
  // As the writer names an item: its normalised path's last component, and
  // a '/' after a directory's.
  std::error_code ignored;
  std::filesystem::path path = std::filesystem::absolute(item, ignored).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  const bool directory = std::filesystem::is_directory(item, ignored);
  return path.filename().string() + (directory ? "/" : "");
}

Exclusions::Installed::Installed(const Exclusions& exclusions) : installed_(!exclusions.patterns_.empty()) {
  if (installed_) dzip_set_tree_filter(&refuseExcluded, const_cast<Exclusions*>(&exclusions));
}

Exclusions::Installed::~Installed() {
  if (installed_) dzip_set_tree_filter(nullptr, nullptr);
}

}  // namespace vorn_pack
