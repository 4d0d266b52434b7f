// Builds one package with a manifest through an installed vorn, with
// threads and a progress function: a program that includes vorn/vorn.h
// alone links with vorn alone (pkg-config's, or CMake's vorn::vorn).
#include <vorn/version.h>
#include <vorn/vorn.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: consumer ARCHIVE FILE\n");
    return 2;
  }
  using nimbo_core_library::vorn::File;
  std::ofstream(argv[2]) << "packed by an installed vorn " VORN_VERSION_STRING "\n";

  File package(File::Create, argv[1]);
  package.insert(argv[2]);
  package.info().registryKey("Software\\Consumer");
  package.info().addCommand("consumer.exe", "run");
  package.info()["built-by"] = std::string("vorn ") + VORN_VERSION_STRING;
  package.threads(2);
  unsigned reports = 0;
  bool atTheEnd = false;
  package.progress([&](const File::Progress& now) {
    ++reports;
    atTheEnd = now.filesDone == now.filesTotal && now.bytesDone == now.bytesTotal && now.filesTotal == 2;
    return true;
  });
  const bool written = package.close();
  std::printf("close() returned %s after %u reports\n", written ? "true" : "false", reports);
  return written && atTheEnd ? 0 : 1;
}
