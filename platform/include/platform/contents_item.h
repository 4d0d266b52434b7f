// Items that name what a directory holds ("DIR/."), packed at the root of
// the archive rather than under the directory's name.
#ifndef VORN_PLATFORM_CONTENTS_ITEM_H_
#define VORN_PLATFORM_CONTENTS_ITEM_H_

#include <string>

namespace vorn_platform {

// Whether `path` names a directory's contents: its last component, trailing
// separators aside, is "." ("dist/.", "dist/./", ".", "./"). Then
// `directory` is the path without that component and the separators before
// it ("dist/./." gives "dist", "." gives ".", "/." gives "/"), which is what
// is listed. "dist/.." is not one: it names the folder it leads to. On
// Windows '\' separates too, and a root keeps its separator ("C:\." gives
// "C:\").
bool namesDirectoryContents(const std::string& path, std::string& directory);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_CONTENTS_ITEM_H_
