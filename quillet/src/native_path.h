// Conversion of a Path's 8-bit text to a std::filesystem::path and back.
#ifndef QUILLET_SRC_NATIVE_PATH_H_
#define QUILLET_SRC_NATIVE_PATH_H_

#include <filesystem>
#include <string>

namespace nimbo_core_library {

// The 8-bit text is the native narrow encoding: bytes on POSIX, the process
// code page on Windows, which is what std::filesystem assumes for char.
inline std::filesystem::path toNative(const std::string& text) { return std::filesystem::path(text); }

inline std::string fromNative(const std::filesystem::path& path) { return path.string(); }

}  // namespace nimbo_core_library

#endif  // QUILLET_SRC_NATIVE_PATH_H_
