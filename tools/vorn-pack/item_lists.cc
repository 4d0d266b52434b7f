/*
 * Reads a list of items one byte at a time and cuts it into lines as it goes, without holding the
 * whole text. Both functions append to the caller's vector, and lines accepted before a failure
 * stay in it.
 */
#include "item_lists.h"

#include <cerrno>

#include "platform/error_text.h"
#include "platform/open_file.h"

namespace vorn_pack {

bool readItemList(std::FILE* in, const std::string& name, std::vector<std::string>& items,
                  std::string& error) {
  std::string line;
  unsigned long number = 1;
  bool nul = false;
  const auto endLine = [&]() {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (nul) {
      error = name + ": line " + std::to_string(number) + " of the item list holds a NUL byte";
      return false;
    }
    if (!line.empty()) items.push_back(line);
    line.clear();
    nul = false;
    ++number;
    return true;
  };
  // `c` is an int so that a 0xFF byte in a path is not taken for EOF.
  for (int c; (c = std::getc(in)) != EOF;) {
    if (c == '\n') {
      if (!endLine()) return false;
    } else {
      nul = nul || c == '\0';
      line += static_cast<char>(c);
    }
  }
  // EOF also stands for a read error; testing it before the last endLine() keeps a half-read line
  // from becoming an item.
  if (std::ferror(in)) {
    error = name + ": cannot read the item list: " + vorn_platform::errorText(errno);
    return false;
  }
  return endLine();
}

bool readItemListFile(const std::string& file, std::vector<std::string>& items, std::string& error) {
  if (file == "-") return readItemList(stdin, "standard input", items, error);
  std::FILE* in = vorn_platform::openFile(file, "rb");  // wide on Windows
  if (in == nullptr) {
    error = file + ": cannot open the item list: " + vorn_platform::errorText(errno);
    return false;
  }
  const bool read = readItemList(in, file, items, error);
  std::fclose(in);
  return read;
}

}  // namespace vorn_pack
