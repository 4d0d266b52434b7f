// --exclude: the shell patterns whose entries stay out of the package.
#ifndef VORN_TOOLS_VORN_PACK_EXCLUSIONS_H_
#define VORN_TOOLS_VORN_PACK_EXCLUSIONS_H_

#include <string>
#include <vector>

namespace vorn_pack {

class Exclusions {
 public:
  explicit Exclusions(std::vector<std::string> patterns) : patterns_(std::move(patterns)) {}

  // True when a pattern matches the entry name or its end from any
  // component on, a directory's name with or without its '/': "*.o" and
  // "sub/*.o" both exclude "tree/sub/a.o", "build" and "tree/*" exclude
  // "tree/build/". So bsdtar's --exclude matches.
  bool excludes(const std::string& entryName) const;

  // The name ITEM is stored under: its last path component (with
  // `keepPaths`, the path it keeps), with a '/' when it is a directory; ""
  // for a directory's contents ("DIR/."), which store no entry of their own.
  static std::string entryNameOf(const std::string& item, bool keepPaths = false);

  // Makes the writer ask excludes() about every entry in a tree while the
  // returned guard lives, when there are patterns.
  class Installed {
   public:
    explicit Installed(const Exclusions& exclusions);
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
    ~Installed();

   private:
    bool installed_;
  };

 private:
  std::vector<std::string> patterns_;
};

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_EXCLUSIONS_H_
