// Writes one package through File, for the kill test where there is no
// fork() (Windows): ARCHIVE gets the tree or file ITEM and a manifest.
// Usage: package_writer ARCHIVE ITEM
#include "vorn/vorn.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  using nimbo_core_library::vorn::File;
  File package(File::Create, argv[1]);
  package.insert(argv[2]);
  package.info().addCommand("c", "a");
  return package.close() ? 0 : 1;
}
