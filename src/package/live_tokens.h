// The library's count of live LibInit tokens, for its own tests.
#ifndef VORN_SRC_PACKAGE_LIVE_TOKENS_H_
#define VORN_SRC_PACKAGE_LIVE_TOKENS_H_

#include <cstdint>

namespace nimbo_core_library {
namespace vorn {

// The number of LibInit objects alive now, the library's own three included.
std::int32_t liveTokenCount();

}  // namespace vorn
}  // namespace nimbo_core_library

#endif  // VORN_SRC_PACKAGE_LIVE_TOKENS_H_
