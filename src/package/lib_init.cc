#include "package/live_tokens.h"
#include "vorn/vorn.h"

namespace nimbo_core_library {
namespace vorn {

namespace {

// Plain, not atomic: tokens come and go during static initialisation and
// destruction, which run on one thread. Zero-initialised before any
// constructor runs, so the library's own tokens below count from zero.
std::int32_t liveTokens_ = 0;

// The library's own tokens, alive from load to unload.
const LibInit libraryTokens[3];

}  // namespace

LibInit::LibInit() { ++liveTokens_; }
LibInit::LibInit(const LibInit&) { ++liveTokens_; }
LibInit& LibInit::operator=(const LibInit&) { return *this; }
LibInit::~LibInit() { --liveTokens_; }

std::int32_t liveTokenCount() { return liveTokens_; }

}  // namespace vorn
}  // namespace nimbo_core_library
