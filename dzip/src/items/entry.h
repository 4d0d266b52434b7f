// Entry: one entry to be added to the archive, resolved from an item. A
// call holds one per file for its whole length, hundreds of thousands of
// them at times, so an entry keeps its name and its source path in one
// string where it can: a name that ends the source path (a tree's files,
// listed by relative or absolute path, on systems with '/' separators) is
// the tail of the source's bytes, not a copy.
#ifndef DZIP_SRC_ITEMS_ENTRY_H_
#define DZIP_SRC_ITEMS_ENTRY_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_status.h"
#include "platform/tree_directories.h"

namespace dzip_writer {

class Entry {
 public:
  Entry() = default;
  Entry(const Entry& other) { *this = other; }
  Entry& operator=(const Entry& other) {
    if (this == &other) return *this;
    status = other.status;
    source_ = other.source_;
    nameLength_ = other.nameLength_;
    ownName_ = other.ownName_;
    followLink = other.followLink;
    inDirectory_ = other.inDirectory_;
    nameInDirectoryLength_ = other.nameInDirectoryLength_;
    apart_.reset();
    if (other.apart_) keepApart(other.ownName_ ? other.name() : std::string_view(), other.linkTarget());
    return *this;
  }
  Entry(Entry&&) noexcept = default;
  Entry& operator=(Entry&&) noexcept = default;

  // The file, directory or link the entry comes from.
  const std::string& source() const { return source_; }
  // As stored: '/' separators, a directory ends with '/'. Its data() is
  // NUL-terminated.
  std::string_view name() const {
    if (ownName_) return std::string_view(apart_.get(), nameLength_);
    return std::string_view(source_).substr(source_.size() - nameLength_);
  }
  // Of a link: its target text, the entry's data.
  std::string_view linkTarget() const {
    if (!apart_) return std::string_view();
    return std::string_view(apart_.get() + (ownName_ ? nameLength_ : 0) + 1);
  }

  void setSourceAndName(const std::string& source, std::string_view name) {
    const std::string kept(name);  // it may be the old source's bytes
    source_ = source;
    setName(kept);
  }
  void setName(std::string_view name) {
    const std::string_view source(source_);
    const bool own =
        name.size() > source.size() || source.compare(source.size() - name.size(), name.size(), name) != 0;
    if (own || ownName_) keepApart(own ? name : std::string_view(), linkTarget());
    ownName_ = own;
    nameLength_ = static_cast<std::uint32_t>(name.size());
  }
  // REQUIRES: the text holds no NUL (as no link's target does).
  void setLinkTarget(const std::string& target) { keepApart(ownName_ ? name() : std::string_view(), target); }

  // Inside a tree: the directory the source lies in, and the length of the
  // source's own name there (the source's last bytes), through which its
  // file is opened, never by its whole path. Null for an item named
  // directly, which is opened by its path.
  void setDirectory(const vorn_platform::TreeDirectories::Directory* in, std::size_t nameInDirectoryLength) {
    inDirectory_ = in;
    nameInDirectoryLength_ = static_cast<std::uint16_t>(nameInDirectoryLength);
  }
  const vorn_platform::TreeDirectories::Directory* inDirectory() const { return inDirectory_; }
  std::string nameInDirectory() const { return source_.substr(source_.size() - nameInDirectoryLength_); }

  // What the file system said of the source when it was resolved: its kind
  // (a directory, a file, or a symbolic link inside a tree, stored as a
  // link); the size of a file (of a link: its target's length; of a
  // directory: 0); its time within the process-wide time limit; who may use
  // it (Unix permission bits where the file system has them, else only the
  // read-only flag); its change stamp and identity, which the file opened to
  // read it must still have once read (a file rewritten in place at the same
  // size is told by the stamp).
  vorn_platform::FileStatus status;

  bool directory() const { return status.kind == vorn_platform::FileKind::kDirectory; }
  bool link() const { return status.kind == vorn_platform::FileKind::kLink; }

 private:
  // Keeps what few entries have in one block: a name that is not the end of
  // the source (an item renamed, or a source with other separators) and a
  // link's target, each NUL-terminated: "name\0target\0". Either may be
  // the old block's bytes.
  void keepApart(std::string_view ownName, std::string_view linkTarget) {
    if (ownName.empty() && linkTarget.empty()) {
      apart_.reset();
      return;
    }
    std::unique_ptr<char[]> block(new char[ownName.size() + linkTarget.size() + 2]);
    char* at = block.get();
    if (!ownName.empty()) std::memcpy(at, ownName.data(), ownName.size());
    at += ownName.size();
    *at++ = '\0';
    if (!linkTarget.empty()) std::memcpy(at, linkTarget.data(), linkTarget.size());
    at[linkTarget.size()] = '\0';
    apart_ = std::move(block);
  }

  std::string source_;
  std::unique_ptr<char[]> apart_;
  const vorn_platform::TreeDirectories::Directory* inDirectory_ = nullptr;
  std::uint32_t nameLength_ = 0;
  std::uint16_t nameInDirectoryLength_ = 0;  // of the source's name in inDirectory_
  bool ownName_ = false;  // the name is apart_'s first; else the source's last nameLength_ bytes

 public:
  // Whether a link in a file's place is followed (an item named directly)
  // or not (inside a tree). Declared here, where it takes no room of its
  // own.
  bool followLink = false;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_ENTRY_H_
