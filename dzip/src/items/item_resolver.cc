#include "items/item_resolver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "dzip/dzip.h"
#include "platform/file_system.h"

namespace fs = std::filesystem;

namespace dzip_writer {

namespace {

std::time_t toTimeT(fs::file_time_type time) {
  // file_time_type's clock is not system_clock before C++20; convert by
  // the offset between the two clocks now.
  const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      time - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
  return std::chrono::system_clock::to_time_t(system);
}

std::string reasonOf(const std::error_code& error) { return error.message(); }

class Resolver {
 public:
  Resolver(bool recurse, std::vector<Entry>& entries, Failure& failure)
      : recurse_(recurse), entries_(entries), failure_(failure) {}

  bool item(const std::string& path) {
    std::error_code error;
    const fs::path given(path);
    const fs::path absolute = fs::absolute(given, error).lexically_normal();
    if (error) return failure_.cannotRead(path, reasonOf(error));
    if (!seen_.insert(absolute.string()).second) return true;  // listed before

    fs::path named = absolute;
    if (!named.has_filename()) named = named.parent_path();  // "dir/" after normalising
    const std::string name = named.filename().string();
    if (name.empty() || name == "..")
      return failure_.set(DZIP_E_NAME_REFUSED, inQuotes(path) + " has no name to store it under");

    const fs::file_status status = fs::status(given, error);
    if (error || !fs::exists(status))
      return failure_.cannotRead(path, error ? reasonOf(error) : "No such file or directory");
    if (fs::is_directory(status)) {
      if (!recurse_)
        return failure_.set(DZIP_E_ITEM, inQuotes(path) + " is a directory and directories are not packed");
      return directory(given, name + "/", true);
    }
    return file(given, name, status);
  }

 private:
  // One stat for the size and the time. The file is opened once, by the
  // job that reads it, which names it when it cannot be read.
  bool file(const fs::path& source, const std::string& name, const fs::file_status& status) {
    std::string path = source.string();
    if (!fs::is_regular_file(status)) return failure_.cannotRead(path, "not a regular file");
    vorn_platform::FileStatus info;
    if (!vorn_platform::statFile(path, info))
      return failure_.cannotRead(path, std::generic_category().message(errno));
    entries_.emplace_back();
    Entry& entry = entries_.back();
    entry.name = name;
    entry.source = std::move(path);
    entry.size = info.size;
    entry.mtime = info.modified;
    return true;
  }

  bool directory(const fs::path& source, const std::string& name, bool descend) {
    std::error_code error;
    Entry entry;
    entry.name = name;
    entry.source = source.string();
    entry.directory = true;
    entry.mtime = toTimeT(fs::last_write_time(source, error));
    if (error) return failure_.cannotRead(entry.source, reasonOf(error));
    entries_.push_back(entry);
    if (!descend) return true;

    // The listing's entries know their own type (from the directory itself
    // where the file system says), so a file costs one stat below.
    std::vector<fs::directory_entry> children;
    for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error))
      children.push_back(*it);
    if (error) return failure_.cannotRead(entry.source, reasonOf(error));
    std::sort(children.begin(), children.end());

    for (const fs::directory_entry& listed : children) {
      const fs::path& child = listed.path();
      const std::string childName = name + child.filename().string();
      const fs::file_status own = listed.symlink_status(error);
      if (error) return failure_.cannotRead(child.string(), reasonOf(error));
      const bool link = fs::is_symlink(own);
      const fs::file_status target = link ? fs::status(child, error) : own;
      if (error || !fs::exists(target))
        return failure_.cannotRead(child.string(), link ? "dangling link" : reasonOf(error));
      const bool ok = fs::is_directory(target) ? directory(child, childName + "/", !link)
                                               : file(child, childName, target);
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
  // Tens of thousands of entries stay for the whole call: no spare capacity.
  entries.shrink_to_fit();
  return true;
}

}  // namespace dzip_writer
