#include "entry_data/piece_fault_hook.h"

#include <mutex>

namespace dzip_writer {

namespace {

// The hook and its context, set and read together; the hook is called
// outside the lock, as it may wait for another thread's piece.
std::mutex hookLock;
PieceFaultHook installedHook = nullptr;
void* installedContext = nullptr;

}  // namespace

void setPieceFaultHook(PieceFaultHook hook, void* context) {
  std::lock_guard<std::mutex> guard(hookLock);
  installedHook = hook;
  installedContext = hook != nullptr ? context : nullptr;
}

void atPieceMoment(const std::string& source, std::uint32_t piece, PieceMoment moment) {
  PieceFaultHook hook;
  void* context;
  {
    std::lock_guard<std::mutex> guard(hookLock);
    hook = installedHook;
    context = installedContext;
  }
  if (hook != nullptr) hook(source, piece, moment, context);
}

}  // namespace dzip_writer
