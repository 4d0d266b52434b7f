// Preloaded into vorn-pack by its tests: the first file renamed onto a name
// holding ".vorn-pack-" (the writer finishing a package in the tool's
// staging file) has the byte in its middle flipped on the way, as a failing
// disk might damage it. Every rename is then done as usual.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

// Exported, whatever the build hides by default, so that it stands in for
// libc's.
extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  static bool damaged = false;
  if (!damaged && std::strstr(to, ".vorn-pack-") != nullptr) {
    damaged = true;
    if (std::FILE* file = std::fopen(from, "r+b")) {
      std::fseek(file, 0, SEEK_END);
      const long middle = std::ftell(file) / 2;
      std::fseek(file, middle, SEEK_SET);
      const int byte = std::fgetc(file);
      std::fseek(file, middle, SEEK_SET);
      std::fputc(~byte & 0xFF, file);
      std::fclose(file);
    }
  }
  return real(from, to);
}
