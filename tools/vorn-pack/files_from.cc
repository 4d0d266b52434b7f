/*
 * Turns a list into items in three steps: read all the bytes, let listText() convert them or
 * report a fault, then split at the separator. The overload taking a path only picks or opens the
 * stream and hands over to the other. Items are appended as lines end, so those before a faulty
 * line stay in `items` on failure.
 */
#include "files_from.h"

#include <cerrno>

#include "platform/error_text.h"
#include "platform/list_text.h"
#include "platform/open_file.h"
#include "platform/printable_text.h"

namespace vorn_pack {

bool readFilesFrom(std::FILE* in, const std::string& name, std::vector<std::string>& items, Failure& error,
                   char separator, const char* what) {
  // The whole list first: its encoding is known only from its start, and a
  // UTF-16 list's separators are two bytes each.
  std::string text;
  char buffer[8192];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, got);
  // fread() returns 0 at the end and on an error alike; only this tells them apart.
  if (std::ferror(in)) {
    error.fail(vorn_platform::printableText(name) + ": cannot read the " + std::string(what) + ": " +
               vorn_platform::errorText(errno));
    return false;
  }
  unsigned long faultLine = 0;
  Failure fault;
  if (!vorn_platform::listText(text, faultLine, fault)) {
    error.fail(vorn_platform::printableText(name) + ": " +
               (faultLine != 0 ? "line " + std::to_string(faultLine) + " of the " : std::string("the ")) +
               what + " " + fault.reason);
    return false;
  }
  std::string line;
  unsigned long number = 1;
  bool nul = false;
  // The CR goes before the test for emptiness, so a bare CR LF line is skipped too. Skipped lines
  // still count in `number`, which keeps messages in step with the list.
  const auto endLine = [&]() {
    if (separator == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
    if (nul) {
      error.fail(vorn_platform::printableText(name) + ": line " + std::to_string(number) + " of the " + what +
                 " holds a NUL byte");
      return false;
    }
    if (!line.empty()) items.push_back(line);
    line.clear();
    nul = false;
    ++number;
    return true;
  };
  for (const char c : text) {
    if (c == separator) {
      if (!endLine()) return false;
    } else {
      // With '\0' as separator a NUL never gets here, so the refusal concerns line lists only.
      nul = nul || c == '\0';
      line += c;
    }
  }
  // Takes a last line without a separator: "a\nb" yields "b" here, while "a\n" leaves nothing to
  // add.
  return endLine();
}

bool readFilesFrom(const std::string& file, std::vector<std::string>& items, Failure& error, char separator,
                   const char* what) {
  // Standard input is not closed, as it was not opened here.
  if (file == "-") return readFilesFrom(stdin, "standard input", items, error, separator, what);
  std::FILE* in = vorn_platform::openFile(file, "rb");  // wide on Windows
  if (in == nullptr) {
    error.fail(vorn_platform::isInUse(errno)
                   ? vorn_platform::inUseText(file)
                   : vorn_platform::printableText(file) + ": cannot open the " + std::string(what) + ": " +
                         vorn_platform::errorText(errno));
    return false;
  }
  const bool read = readFilesFrom(in, file, items, error, separator, what);
  std::fclose(in);
  return read;
}

}  // namespace vorn_pack
