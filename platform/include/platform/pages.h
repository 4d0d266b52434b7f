// Memory taken from the operating system by whole pages and given back to it
// directly, bypassing the C library's heap.
#ifndef VORN_PLATFORM_PAGES_H_
#define VORN_PLATFORM_PAGES_H_

#include <cstddef>

namespace vorn_platform {

// The size of one page, in bytes.
std::size_t pageSize();

// `length` bytes (a multiple of pageSize()) of readable and writable memory,
// or null when it cannot be had.
void* mapPages(std::size_t length);

// Gives back the pages past the first `keep` bytes (a multiple of
// pageSize(), below `length`) of the `length` bytes mapped at `start`. False
// where the system gives back only whole mappings (Windows): then all
// `length` bytes stay mapped.
bool unmapTail(void* start, std::size_t length, std::size_t keep);

// Gives back all `length` bytes mapped at `start`.
void unmapPages(void* start, std::size_t length);

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_PAGES_H_
