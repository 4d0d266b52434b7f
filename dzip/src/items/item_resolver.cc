#include "items/item_resolver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>
#include <utility>

#include "dzip/dzip.h"
#include "items/listing_prefetch.h"
#include "platform/contents_item.h"
#include "platform/directory_listing.h"
#include "platform/error_text.h"
#include "platform/file_status.h"
#include "platform/file_tree.h"
#include "platform/kept_path.h"
#include "platform/tree_directories.h"

namespace dzip_writer {

namespace {

using vorn_platform::FileKind;
using vorn_platform::FileStatus;
using Directory = vorn_platform::TreeDirectories::Directory;

// An entry for `source` with what the file system says of it: its kind,
// size, permissions and identity, and its time from stat() itself (no clock
// conversion can shift it) within the call's time limit.
Entry entryOf(const std::string& name, const std::string& source, const FileStatus& status,
              const CallSettings& settings) {
  Entry entry;
  entry.setSourceAndName(source, name);
  entry.status = status;
  entry.status.modified = settings.limitedMtime(status.modified);
  return entry;
}

class Resolver {
 public:
  Resolver(bool recurse, bool keepPaths, const LeftOutFiles& leftOut, const CallSettings& settings,
           CallProgress& call, vorn_platform::TreeDirectories& directories, std::vector<Entry>& entries,
           Failure& failure)
      : recurse_(recurse),
        keepPaths_(keepPaths),
        leftOut_(leftOut),
        settings_(settings),
        call_(call),
        directories_(directories),
        entries_(entries),
        failure_(failure) {}

  bool item(const std::string& path) {
    std::string folder;
    if (vorn_platform::namesDirectoryContents(path, folder)) return contents(path, folder);
    std::string absolute, name;
    if (!vorn_platform::absolutePath(path, absolute, name)) return failure_.cannotRead(path, errno);
    if (!seen_.insert(absolute).second) return true;  // listed before

    if (keepPaths_ && !vorn_platform::keptPathName(path, name))
      return failure_.set(DZIP_E_NAME_REFUSED,
                          quoted(path) + " cannot keep its path: it is absolute or has a '..' component");
    if (name.empty() || name == "..")
      return failure_.set(DZIP_E_NAME_REFUSED, quoted(path) + " has no name to store it under");

    // An item named directly is followed when it is a link: the caller
    // named it.
    FileStatus status;
    if (!vorn_platform::statPath(path, vorn_platform::FollowLink::kYes, status))
      return failure_.cannotRead(path, errno);
    if (status.kind == FileKind::kDirectory) {
      if (!recurse_)
        return failure_.set(DZIP_E_ITEM, quoted(path) + " is a directory and directories are not packed");
      return directory(path, name + "/", status, *directories_.top(path, status.identity, true));
    }
    if (leftOut_.holds(status.identity))
      return failure_.set(DZIP_E_ITEM,
                          quoted(path) + " is the archive being written and cannot be packed into it");
    return file(path, name, status, true);
  }

 private:
  // The status comes from the one stat of the listing (or of the item). The
  // file is opened once, by the job that reads it, as every listed file is
  // (openEntryFile()), which names it when it cannot be read.
  bool file(const std::string& path, const std::string& name, const FileStatus& status, bool followLink) {
    if (status.kind != FileKind::kRegularFile) return failure_.cannotRead(path, "not a regular file");
    Entry entry = entryOf(name, path, status, settings_);
    entry.followLink = followLink;
    entries_.push_back(std::move(entry));
    return true;
  }

  // A link inside a tree is stored as a link, its target text as its data,
  // whatever it points to and whether it points anywhere: never followed.
  bool link(const std::string& path, const std::string& name, const vorn_platform::DirectoryEntry& child) {
    Entry entry = entryOf(name, path, child.status, settings_);
    entry.setLinkTarget(child.linkTarget);
    entry.status.size = entry.linkTarget().size();
    entries_.push_back(std::move(entry));
    return true;
  }

  // "DIR/.": what the folder holds, at the root, with no entry for the
  // folder itself, whatever the paths are kept as. Named directly, the
  // folder is followed when it is a link.
  bool contents(const std::string& path, const std::string& folder) {
    FileStatus status;
    if (!vorn_platform::statPath(folder, vorn_platform::FollowLink::kYes, status))
      return failure_.cannotRead(path, errno);
    if (status.kind != FileKind::kDirectory)
      return failure_.set(DZIP_E_ITEM, quoted(path) + " names what a directory holds, and " + quoted(folder) +
                                           " is not a directory");
    if (!recurse_)
      return failure_.set(DZIP_E_ITEM, quoted(path) + " is a directory and directories are not packed");
    // Whichever path leads there ("d/.", "d/sub/../.", a link), once.
    if (!contentsSeen_.insert(status.identity).second) return true;
    return children(*directories_.top(folder, status.identity, true), folder, "", status);
  }

  bool directory(const std::string& path, const std::string& name, const FileStatus& status,
                 const Directory& in) {
    Entry entry = entryOf(name, path, status, settings_);
    entry.status.size = 0;
    entries_.push_back(entry);
    return children(in, path, name, status);
  }

  // A FIFO, a socket or a device holds no data to store: inside a tree it
  // is left out, and the process-wide hook is told (a tool warns of it).
  void leaveOut(const std::string& path, const std::string& name, const char* what) {
    dzip_progress progress{};
    progress.left_out_source = path.c_str();
    progress.left_out_name = name.c_str();
    progress.left_out_what = what != nullptr ? what : "special file";
    settings_.progress(progress);
  }

  // What the directory `in` at `path` holds, each under `prefix` and its
  // name: listed, described and opened through the directory's handle.
  bool children(const Directory& in, const std::string& path, const std::string& prefix,
                const FileStatus& status) {
    std::vector<vorn_platform::DirectoryEntry> listed;
    switch (prefetch_.take(in, listed)) {
      case vorn_platform::DirectoryListing::kListed:
        break;
      case vorn_platform::DirectoryListing::kReplaced:
        return failure_.cannotRead(path, "it was replaced after it was listed");
      case vorn_platform::DirectoryListing::kFailed:
        return failure_.cannotRead(path, errno);
    }
    // By name, byte by byte, whatever order the system lists them in.
    std::sort(listed.begin(), listed.end(),
              [](const vorn_platform::DirectoryEntry& a, const vorn_platform::DirectoryEntry& b) {
                return a.name < b.name;
              });

    // Its directories are listed ahead, in the order the walk will reach
    // them; one the tree filter then leaves out is forgotten, at most after
    // the listing it cost.
    std::vector<const Directory*> subdirectories(listed.size(), nullptr);
    std::vector<const Directory*> ahead;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      const vorn_platform::DirectoryEntry& child = listed[i];
      if (!child.representable || child.error != 0 || child.status.kind != FileKind::kDirectory) continue;
      subdirectories[i] = directories_.child(in, child.name, child.status.identity);
      ahead.push_back(subdirectories[i]);
    }
    prefetch_.expect(ahead);

    // Inside a tree nothing is followed: each child is what is at its name.
    for (std::size_t i = 0; i < listed.size(); ++i) {
      const vorn_platform::DirectoryEntry& child = listed[i];
      if (call_.stopping()) return false;
      const std::string childPath = vorn_platform::childPath(path, child.name);
      // A name that has no form in the code page is never stored under a
      // substitute, nor shown to the tree filter as one.
      if (!child.representable) return failure_.cannotRead(childPath, vorn_platform::errorText(EILSEQ));
      const std::string childName = prefix + child.name;
      // What the tree filter leaves out is neither read nor descended, so it
      // cannot fail the call.
      const bool isDirectory = child.error == 0 && child.status.kind == FileKind::kDirectory;
      if (!settings_.treeFilter.keeps(isDirectory ? childName + "/" : childName, childPath)) {
        if (subdirectories[i] != nullptr) prefetch_.forget(*subdirectories[i]);
        continue;
      }
      if (child.error == ENOTSUP)
        return failure_.cannotRead(childPath,
                                   "a link or junction inside a tree is not followed, "
                                   "and cannot be stored as a link on this system");
      if (child.error != 0) return failure_.cannotRead(childPath, child.error);
      // The archive being written, or a file left out: skipped, under any
      // name (known by the identity the listing gave, which for a regular
      // file is what following a link there would give too); and any
      // working or staging file beside them.
      if (child.status.kind == FileKind::kRegularFile &&
          (leftOut_.holds(child.status.identity) || leftOut_.isWorkingFile(status.identity, child.name)))
        continue;
      bool ok;
      switch (child.status.kind) {
        case FileKind::kDirectory:
          ok = directory(childPath, childName + "/", child.status, *subdirectories[i]);
          break;
        case FileKind::kLink:
          ok = link(childPath, childName, child);
          break;
        case FileKind::kRegularFile:
          ok = file(childPath, childName, child.status, false);
          if (ok) entries_.back().setDirectory(&in, child.name.size());
          break;
        default:
          leaveOut(childPath, childName, child.special);
          ok = true;
          break;
      }
      if (!ok) return false;
    }
    return true;
  }

  bool recurse_;
  bool keepPaths_;
  const LeftOutFiles& leftOut_;
  const CallSettings& settings_;
  CallProgress& call_;
  vorn_platform::TreeDirectories& directories_;
  ListingPrefetch prefetch_{settings_.deflateWorkers};
  std::vector<Entry>& entries_;
  Failure& failure_;
  std::set<std::string> seen_;                          // the items' absolute paths
  std::set<vorn_platform::FileIdentity> contentsSeen_;  // the folders of "DIR/." items
};

}  // namespace

bool resolveItems(const std::vector<std::string>& paths, bool recurse, bool keepPaths,
                  const LeftOutFiles& leftOut, const CallSettings& settings, CallProgress& call,
                  vorn_platform::TreeDirectories& directories, std::vector<Entry>& entries,
                  Failure& failure) {
  Resolver resolver(recurse, keepPaths, leftOut, settings, call, directories, entries, failure);
  for (const std::string& path : paths)
    if (call.stopping() || !resolver.item(path)) return false;
  // Tens of thousands of entries stay for the whole call: no spare capacity.
  entries.shrink_to_fit();
  return true;
}

}  // namespace dzip_writer
