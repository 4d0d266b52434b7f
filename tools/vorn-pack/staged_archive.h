// A package built beside its target and moved into place only when it is
// complete, so a failed run never costs the user the previous package.
#ifndef VORN_TOOLS_VORN_PACK_STAGED_ARCHIVE_H_
#define VORN_TOOLS_VORN_PACK_STAGED_ARCHIVE_H_

#include <string>

namespace vorn_pack {

class StagedArchive {
 public:
  // Reserves "TARGET.vorn-pack-XXXXXX" in the target's directory (the
  // target's name cut short where the name limit needs it).
  explicit StagedArchive(const std::string& target);
  StagedArchive(const StagedArchive&) = delete;
  StagedArchive& operator=(const StagedArchive&) = delete;
  // Removes the staged file unless it was committed.
  ~StagedArchive();

  // False with `error` set when no staging file could be made.
  bool reserved(std::string& error) const;
  const std::string& path() const { return path_; }

  // Renames the staged package over the target.
  bool commit(std::string& error);

 private:
  std::string target_;
  std::string path_;
  int reserveErrno_ = 0;
  bool committed_ = false;
};

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_STAGED_ARCHIVE_H_
