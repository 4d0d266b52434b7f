// Entry names that differ only in case ("Readme.txt" and "README.txt", a
// file "Tree" and a directory "tree/"). A POSIX tree can hold both, and they
// are stored as they are; Windows and macOS, whose file names ignore case,
// unpack them as one and lose the other. (The Windows build of the writer
// refuses them instead.) For the warning -v gives.
#ifndef VORN_TOOLS_VORN_PACK_CASE_CLASHES_H_
#define VORN_TOOLS_VORN_PACK_CASE_CLASHES_H_

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vorn_pack {

class CaseClashes {
 public:
  // Takes note of the entry name `name` (UTF-8, '/' separators, a
  // directory's ending with '/') and of the directories it lies in. Returns
  // the warning line (with its line end) when the name, or one of those
  // directories, differs only in the case of its ASCII letters from one
  // noted before and one of the two is a file; "" otherwise, for two
  // directories (one directory there, nothing lost), and for a clash
  // already warned of.
  std::string note(const std::string& name);

 private:
  struct Noted {
    std::string name;  // the entry name the path came with
    bool file;         // the path is that entry's, a file
  };
  std::unordered_map<std::string, Noted> seen_;  // by folded path
  std::unordered_set<std::string> warned_;       // folded paths
};

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_CASE_CLASHES_H_
