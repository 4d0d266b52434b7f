// Builds packages through the Windows DLLs into OUT, from the tree IN, and
// checks what can be checked in-process; the archives are then read with
// the Linux readers. Usage: windows_packages IN OUT
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "vorn/vorn.h"

namespace {

using nimbo_core_library::vorn::File;
namespace fs = std::filesystem;

int passed = 0, failed = 0;

void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  (ok ? passed : failed)++;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: windows_packages IN OUT\n");
    return 2;
  }
  const std::string in = argv[1], out = argv[2];
  fs::create_directories(out);

  {
    File package(File::Create, out + "\\plain.zip");
    package.insert(in + "\\tree");
    package.insert(in + "\\loose file.txt");
    package.info().registryKey("HKEY_LOCAL_MACHINE\\Software\\Vorn");
    package.info().addCommand("setup.exe /quiet", "install");
    check(package.close(), "plain package with a tree and a manifest");
  }
  {
    File package(File::Create, out + "\\secret.zip");
    package.insert(in + "\\tree");
    package.password("windows pw");
    package.info()["key"] = "C:\\setup.exe";  // a colon in a value is kept
    check(package.close(), "package with a password and a manifest");
  }
  {
    File package(File::Create, out + "\\empty.zip");
    check(package.close(), "empty package");
  }
  {
    // An old archive is removed with DeleteFileW and replaced.
    std::ofstream(out + "\\replaced.zip") << "an old package";
    File package(File::Create, out + "\\replaced.zip");
    package.insert(in + "\\loose file.txt");
    check(package.close(), "package over an old file");
  }
  {
    // DeleteFileW refuses a directory: close() fails and keeps it.
    fs::create_directories(out + "\\dir.zip");
    File package(File::Create, out + "\\dir.zip");
    package.insert(in + "\\loose file.txt");
    check(!package.close() && fs::is_directory(out + "\\dir.zip") &&
              package.lastError().rfind(out + "\\dir.zip: cannot delete the old archive: ", 0) == 0,
          "directory in the archive's place");
  }
  {
    // A line break in a manifest value would add a line: refused before the
    // old archive is touched, with its reason; once mended, written.
    const std::string archive = out + "\\refused.zip";
    std::ofstream(archive, std::ios::binary) << "an earlier package";
    File package(File::Create, archive);
    package.insert(in + "\\loose file.txt");
    package.info()["title"] = "x\r\ncommand0:evil.exe";
    const bool refused = !package.close();
    std::ifstream earlier(archive, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(earlier)), std::istreambuf_iterator<char>());
    earlier.close();
    check(refused && kept == "an earlier package" &&
              package.lastError() ==
                  archive +
                      ": the manifest entry 'title' cannot be stored: its value holds a line "
                      "break, which would start another line",
          "manifest line break refused, old file kept, reason given");
    package.info()["title"] = "x";
    check(package.close() && package.lastError().empty(), "the mended package is written");
  }
  {
    File package(File::Create, out + "\\missing.zip");
    package.insert(in + "\\no such file");
    check(!package.close() && !fs::exists(out + "\\missing.zip"), "missing item leaves no archive");
  }
  {
    // The manifest's temporary file comes from the Windows temporary
    // directory and is gone afterwards.
    const fs::path temp = fs::temp_directory_path();
    std::size_t before = 0, after = 0;
    for (const auto& entry : fs::directory_iterator(temp))
      before += entry.path().filename().string().rfind("quillet-", 0) == 0;
    File package(File::Create, out + "\\manifest-only.zip");
    package.info()["only"] = "manifest";
    const bool written = package.close();
    for (const auto& entry : fs::directory_iterator(temp))
      after += entry.path().filename().string().rfind("quillet-", 0) == 0;
    check(written && before == after, "manifest-only package, temporary file removed");
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
