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

namespace dzip_writer {

class Entry {
 public:
  Entry() = default;
  Entry(const Entry& other) { *this = other; }
  Entry& operator=(const Entry& other) {
    if (this == &other) return *this;
    source_ = other.source_;
    status = other.status;
    followLink = other.followLink;
    linkTarget_.reset(other.linkTarget_ ? new std::string(*other.linkTarget_) : nullptr);
    setName(other.name());
    return *this;
  }
  Entry(Entry&&) noexcept = default;
  Entry& operator=(Entry&&) noexcept = default;

  // The file, directory or link the entry comes from.
  const std::string& source() const { return source_; }
  // As stored: '/' separators, a directory ends with '/'. Its data() is
  // NUL-terminated.
  std::string_view name() const {
    return ownName_ ? std::string_view(ownName_.get(), nameLength_)
                    : std::string_view(source_.data() + nameAt_, nameLength_);
  }
  // Of a link: its target text, the entry's data.
  std::string_view linkTarget() const { return linkTarget_ ? *linkTarget_ : std::string_view(); }

  void setSourceAndName(const std::string& source, std::string_view name) {
    source_ = source;
    setName(name);
  }
  void setName(std::string_view name) {
    const std::string_view source(source_);
    if (name.size() <= source.size() && source.compare(source.size() - name.size(), name.size(), name) == 0) {
      ownName_.reset();
      nameAt_ = static_cast<std::uint32_t>(source.size() - name.size());
    } else if (!ownName_ || this->name() != name) {
      std::unique_ptr<char[]> copy(new char[name.size() + 1]);
      if (!name.empty()) std::memcpy(copy.get(), name.data(), name.size());
      copy[name.size()] = '\0';
      ownName_ = std::move(copy);
      nameAt_ = 0;
    }
    nameLength_ = static_cast<std::uint32_t>(name.size());
  }
  void setLinkTarget(std::string target) { linkTarget_.reset(new std::string(std::move(target))); }

  // What the file system said of the source when it was resolved: its kind
  // (a directory, a file, or a symbolic link inside a tree, stored as a
  // link); the size of a file (of a link: its target's length; of a
  // directory: 0); its time within the process-wide time limit; who may use
  // it (Unix permission bits where the file system has them, else only the
  // read-only flag); its change stamp and identity, which the file opened to
  // read it must still have once read (a file rewritten in place at the same
  // size is told by the stamp).
  vorn_platform::FileStatus status;
  // Whether a link in a file's place is followed (an item named directly)
  // or not (inside a tree).
  bool followLink = false;

  bool directory() const { return status.kind == vorn_platform::FileKind::kDirectory; }
  bool link() const { return status.kind == vorn_platform::FileKind::kLink; }

 private:
  std::string source_;
  std::unique_ptr<char[]> ownName_;  // the name, where it is not the end of source_
  std::uint32_t nameAt_ = 0;         // else where in source_ it starts
  std::uint32_t nameLength_ = 0;
  std::unique_ptr<std::string> linkTarget_;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_ENTRY_H_
