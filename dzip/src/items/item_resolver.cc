#include "items/item_resolver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

#include "dzip/dzip.h"
#include "platform/file_tree.h"
#include "platform/open_file.h"

namespace dzip_writer {

namespace {

using vorn_platform::FileInfo;
using vorn_platform::FileType;

std::string reasonOf(int error) { return vorn_platform::errorText(error); }

class Resolver {
 public:
  Resolver(bool recurse, std::vector<Entry>& entries, Failure& failure)
      : recurse_(recurse), entries_(entries), failure_(failure) {}

  bool item(const std::string& path) {
    std::string absolute, name;
    if (!vorn_platform::absolutePath(path, absolute, name)) return failure_.cannotRead(path, reasonOf(errno));
    if (!seen_.insert(absolute).second) return true;  // listed before

    if (name.empty() || name == "..")
      return failure_.set(DZIP_E_NAME_REFUSED, inQuotes(path) + " has no name to store it under");

    FileInfo info;
    if (!vorn_platform::examinePath(path, true, info)) return failure_.cannotRead(path, reasonOf(errno));
    if (info.type == FileType::kNone) return failure_.cannotRead(path, "No such file or directory");
    if (info.type == FileType::kDirectory) {
      if (!recurse_)
        return failure_.set(DZIP_E_ITEM, inQuotes(path) + " is a directory and directories are not packed");
      return directory(path, name + "/", info, true);
    }
    return file(path, name, info);
  }

 private:
  bool file(const std::string& path, const std::string& name, const FileInfo& info) {
    if (info.type != FileType::kRegular) return failure_.cannotRead(path, "not a regular file");
    Entry entry;
    entry.name = name;
    entry.source = path;
    entry.size = info.size;
    entry.mtime = info.modified;
    std::FILE* probe = vorn_platform::openFile(path, "rb");
    if (probe == nullptr) return failure_.cannotRead(path, reasonOf(errno));
    std::fclose(probe);
    entries_.push_back(entry);
    return true;
  }

  bool directory(const std::string& path, const std::string& name, const FileInfo& info, bool descend) {
    Entry entry;
    entry.name = name;
    entry.source = path;
    entry.directory = true;
    entry.mtime = info.modified;
    entries_.push_back(entry);
    if (!descend) return true;

    std::vector<vorn_platform::DirectoryEntry> children;
    if (!vorn_platform::listDirectory(path, children)) return failure_.cannotRead(path, reasonOf(errno));
    // By name, byte by byte, whatever order the system lists them in.
    std::sort(children.begin(), children.end(),
              [](const vorn_platform::DirectoryEntry& a, const vorn_platform::DirectoryEntry& b) {
                return a.name < b.name;
              });

    for (const vorn_platform::DirectoryEntry& child : children) {
      const std::string childPath = vorn_platform::childPath(path, child.name);
      // A name that has no form in the code page is never stored under a
      // substitute.
      if (!child.representable) return failure_.cannotRead(childPath, reasonOf(EILSEQ));
      const std::string childName = name + child.name;
      FileInfo own;
      if (!vorn_platform::examinePath(childPath, false, own))
        return failure_.cannotRead(childPath, reasonOf(errno));
      FileInfo target = own;
      if (own.link &&
          (!vorn_platform::examinePath(childPath, true, target) || target.type == FileType::kNone))
        return failure_.cannotRead(childPath, "dangling link");
      if (target.type == FileType::kNone) return failure_.cannotRead(childPath, "No such file or directory");
      const bool ok = target.type == FileType::kDirectory
                          ? directory(childPath, childName + "/", target, !own.link)
                          : file(childPath, childName, target);
      if (!ok) return false;
    }
    return true;
  }

  bool recurse_;
  std::vector<Entry>& entries_;
  Failure& failure_;
  std::set<std::string> seen_;
};

}  // namespace

bool resolveItems(const std::vector<std::string>& paths, bool recurse, std::vector<Entry>& entries,
                  Failure& failure) {
  Resolver resolver(recurse, entries, failure);
  for (const std::string& path : paths)
    if (!resolver.item(path)) return false;
  return true;
}

}  // namespace dzip_writer
