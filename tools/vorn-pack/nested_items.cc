#include "nested_items.h"

#include <unordered_map>

#include "platform/contents_item.h"
#include "platform/file_status.h"
#include "platform/file_tree.h"
#include "platform/kept_path.h"

namespace vorn_pack {

namespace {

using vorn_platform::FileKind;
using vorn_platform::FileStatus;
using vorn_platform::FollowLink;

// Whether the tree of the directory read at `tree`, whose entries are
// stored under `prefix`, holds the entry `name` (below `prefix`) as the
// file of `item`: each folder on the way a directory, not a link, and not
// left out, and the last component that very file, of its kind.
bool treeHolds(const std::string& tree, const std::string& prefix, const std::string& name,
               const FileStatus& item, const Exclusions& exclusions) {
  std::string path = tree;
  for (std::string::size_type start = prefix.size();;) {
    const std::string::size_type slash = name.find('/', start);
    const bool last = slash == std::string::npos;
    path = vorn_platform::childPath(path, name.substr(start, last ? std::string::npos : slash - start));
    FileStatus status;
    if (!vorn_platform::statPath(path, FollowLink::kNo, status)) return false;
    if (last) {
      const bool directory = status.kind == FileKind::kDirectory;
      return status.kind == item.kind && status.identity == item.identity &&
             !exclusions.excludes(name + (directory ? "/" : ""));
    }
    if (status.kind != FileKind::kDirectory || exclusions.excludes(name.substr(0, slash + 1))) return false;
    start = slash + 1;
  }
}

}  // namespace

std::vector<std::string> withoutItemsInOtherTrees(const std::vector<std::string>& items,
                                                  const Exclusions& exclusions) {
  // The directories among the items by the prefix their entries are
  // stored under ("t/"; "" for a folder's contents), read where they are.
  std::unordered_map<std::string, std::string> trees;
  struct Named {
    std::string name;  // the kept path; "" for a folder's contents
    FileStatus status;
    bool looked = false;
  };
  std::vector<Named> named(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string folder;
    if (vorn_platform::namesDirectoryContents(items[i], folder)) {
      trees.emplace("", folder);
      continue;
    }
    if (!vorn_platform::keptPathName(items[i], named[i].name) ||
        !vorn_platform::statPath(items[i], FollowLink::kYes, named[i].status))
      continue;  // the writer says what is wrong with it
    named[i].looked = true;
    if (named[i].status.kind == FileKind::kDirectory) trees.emplace(named[i].name + "/", items[i]);
  }
  if (trees.empty()) return items;
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < items.size(); ++i) {
    bool held = false;
    if (named[i].looked) {
      // Every folder above the name may be a tree: the root (a folder's
      // contents), "a/", "a/b/" ...
      const std::string& name = named[i].name;
      std::vector<std::string::size_type> prefixLengths{0};
      for (auto slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        prefixLengths.push_back(slash + 1);
      for (const std::string::size_type length : prefixLengths) {
        const std::string prefix = name.substr(0, length);
        const auto tree = trees.find(prefix);
        if (tree != trees.end() && treeHolds(tree->second, prefix, name, named[i].status, exclusions)) {
          held = true;
          break;
        }
      }
    }
    if (!held) kept.push_back(items[i]);
  }
  return kept;
}

}  // namespace vorn_pack
