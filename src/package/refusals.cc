#include "package/refusals.h"

#include "platform/contents_item.h"
#include "platform/file_status.h"
#include "platform/file_tree.h"
#include "platform/kept_path.h"
#include "platform/printable_text.h"

namespace nimbo_core_library {
namespace vorn {

namespace {

// The name the writer stores a file item under: its last component, with
// "." and ".." resolved as the writer resolves them. "" when that cannot
// be told, and the writer then gives its own reason.
std::string storedName(const Path& item, bool keepPaths) {
  std::string absolute, last;
  if (keepPaths) return vorn_platform::keptPathName(item.text(), last) ? last : "";
  if (!vorn_platform::absolutePath(item.text(), absolute, last)) return "";
  return last;
}

std::string cannotPack(const Path& item, const std::string& why) {
  return "cannot pack " + vorn_platform::quoted(item.text()) + ": " + why;
}

// Whether the folder holds anything named "info.dat" (a file, a directory,
// a link, one that points nowhere), which its contents would store as
// "info.dat" or "info.dat/"; on Windows in any case, as the file system
// finds it and as the writer compares names there.
bool holdsManifestName(const std::string& folder) {
  vorn_platform::FileStatus status;
  return vorn_platform::statPath(vorn_platform::childPath(folder, "info.dat"), vorn_platform::FollowLink::kNo,
                                 status);
}

const char kBesideTheManifest[] = "the name of the package's manifest, which is added beside it";

}  // namespace

std::string whyNotWritable(const std::list<Path>& items, const std::string& password, int level,
                           bool keepPaths, bool withManifest) {
  if (level < 0 || level > 9)
    return "the compression level is " + std::to_string(level) + ", and must be 0 to 9";
  for (const Path& item : items) {
    const std::string& text = item.text();
    if (text.empty()) return "cannot pack an item with an empty name: it names no file";
    if (text.find('"') != std::string::npos)
      return cannotPack(item, "a file name holding a quotation mark cannot be packed");
    if (text.find('\0') != std::string::npos)
      return cannotPack(item, "a file name holding a NUL byte cannot be packed");
    // What a folder holds goes at the root, whether paths are kept or not.
    std::string folder;
    if (vorn_platform::namesDirectoryContents(text, folder)) {
      if (withManifest && holdsManifestName(folder))
        return cannotPack(item, vorn_platform::quoted(folder) +
                                    " holds 'info.dat', which would be stored as 'info.dat', " +
                                    kBesideTheManifest);
      continue;
    }
    std::string kept;
    if (keepPaths && !vorn_platform::keptPathName(text, kept))
      return vorn_platform::quoted(text) + " cannot keep its path: it is absolute or has a '..' component";
    if (withManifest && storedName(item, keepPaths) == "info.dat")
      return cannotPack(item, std::string("it would be stored as 'info.dat', ") + kBesideTheManifest);
  }
  if (password.find('\0') != std::string::npos)
    return "the password holds a NUL byte, where it would be cut short";
  return "";
}

}  // namespace vorn
}  // namespace nimbo_core_library
