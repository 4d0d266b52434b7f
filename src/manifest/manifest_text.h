// The bytes of "info.dat".
#ifndef VORN_SRC_MANIFEST_MANIFEST_TEXT_H_
#define VORN_SRC_MANIFEST_MANIFEST_TEXT_H_

#include <map>
#include <string>

namespace nimbo_core_library {
namespace vorn {

// One line per entry in key order: the key, ':', the value and CR LF. A line
// feed inside a key or a value becomes CR LF too, as a Windows text stream
// stores it; every other byte is kept. No entries give "".
std::string manifestText(const std::map<std::string, std::string>& entries);

}  // namespace vorn
}  // namespace nimbo_core_library

#endif  // VORN_SRC_MANIFEST_MANIFEST_TEXT_H_
