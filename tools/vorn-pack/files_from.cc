#include "files_from.h"

#include <cerrno>

#include "platform/error_text.h"
#include "platform/open_file.h"
#include "platform/printable_text.h"

namespace vorn_pack {

bool readFilesFrom(std::FILE* in, const std::string& name, std::vector<std::string>& items,
                   std::string& error, char separator, const char* what) {
  std::string line;
  unsigned long number = 1;
  bool nul = false;
  const auto endLine = [&]() {
    if (separator == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
    if (nul) {
      error = vorn_platform::printableText(name) + ": line " + std::to_string(number) + " of the " + what +
              " holds a NUL byte";
      return false;
    }
    if (!line.empty()) items.push_back(line);
    line.clear();
    nul = false;
    ++number;
    return true;
  };
  for (int c; (c = std::getc(in)) != EOF;) {
    if (c == static_cast<unsigned char>(separator)) {
      if (!endLine()) return false;
    } else {
      nul = nul || c == '\0';
      line += static_cast<char>(c);
    }
  }
  if (std::ferror(in)) {
    error = vorn_platform::printableText(name) + ": cannot read the " + std::string(what) + ": " +
            vorn_platform::errorText(errno);
    return false;
  }
  return endLine();
}

bool readFilesFrom(const std::string& file, std::vector<std::string>& items, std::string& error,
                   char separator, const char* what) {
  if (file == "-") return readFilesFrom(stdin, "standard input", items, error, separator, what);
  std::FILE* in = vorn_platform::openFile(file, "rb");  // wide on Windows
  if (in == nullptr) {
    error = vorn_platform::printableText(file) + ": cannot open the " + std::string(what) + ": " +
            vorn_platform::errorText(errno);
    return false;
  }
  const bool read = readFilesFrom(in, file, items, error, separator, what);
  std::fclose(in);
  return read;
}

}  // namespace vorn_pack
