// Fuzzes the writer's item-list parser: whatever it accepts must be exactly
// the quoted or bare form it claims, and nothing else.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "failure.h"
#include "items/item_list_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> paths;
  dzip_writer::Failure failure;
  const bool parsed = dzip_writer::parseItemList(list, paths, failure);
  if (!parsed) {
    if (failure.code != DZIP_E_ITEM_LIST || failure.reason.empty()) std::abort();
    return 0;
  }
  if (list.empty()) {
    if (!paths.empty()) std::abort();
  } else if (list[0] != '"') {
    if (paths.size() != 1 || paths[0] != list) std::abort();
  } else {
    // Accepted quoted lists are exactly their items re-quoted.
    std::string rebuilt;
    for (const std::string& path : paths) {
      if (path.empty() || path.find('"') != std::string::npos) std::abort();
      rebuilt += (rebuilt.empty() ? "\"" : " \"") + path + "\"";
    }
    if (rebuilt != list) std::abort();
  }
  return 0;
}
