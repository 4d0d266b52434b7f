#include "exclusions.h"

#include "dzip/dzip.h"
#include "platform/contents_item.h"
#include "platform/file_status.h"
#include "platform/file_tree.h"
#include "platform/kept_path.h"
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

std::string Exclusions::entryNameOf(const std::string& item, bool keepPaths) {
  // As the writer names an item: its normalised path's last component (or
  // the path it keeps), and a '/' after a directory's (in the process's
  // 8-bit text, as the patterns); none for a folder's contents.
  std::string absolute, name;
  if (vorn_platform::namesDirectoryContents(item, name)) return "";
  if (keepPaths ? !vorn_platform::keptPathName(item, name)
                : !vorn_platform::absolutePath(item, absolute, name))
    return item;
  vorn_platform::FileStatus status;
  const bool directory = vorn_platform::statPath(item, vorn_platform::FollowLink::kYes, status) &&
                         status.kind == vorn_platform::FileKind::kDirectory;
  return name + (directory ? "/" : "");
}

Exclusions::Installed::Installed(const Exclusions& exclusions) : installed_(!exclusions.patterns_.empty()) {
  if (installed_) dzip_set_tree_filter(&refuseExcluded, const_cast<Exclusions*>(&exclusions));
}

Exclusions::Installed::~Installed() {
  if (installed_) dzip_set_tree_filter(nullptr, nullptr);
}

}  // namespace vorn_pack
