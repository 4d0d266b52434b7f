#include "items/listing_prefetch.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace dzip_writer {

namespace {

// Listings done and not yet taken, at most: the walk's memory stays bounded
// however far ahead the threads could run.
constexpr std::size_t kListingsAhead = 256;

}  // namespace

ListingPrefetch::~ListingPrefetch() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    ending_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ListingPrefetch::expect(const std::vector<const Directory*>& directories) {
  if (directories.empty()) return;
  if (!threadsStarted_) {
    threadsStarted_ = true;
    try {
      for (unsigned i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // As many as started; none at all leaves every listing to take().
    }
  }
  if (threads_.empty()) return;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    next_.insert(next_.begin(), directories.begin(), directories.end());
  }
  wake_.notify_all();
}

vorn_platform::DirectoryListing ListingPrefetch::take(const Directory& directory,
                                                      std::vector<vorn_platform::DirectoryEntry>& entries) {
  std::unique_lock<std::mutex> guard(lock_);
  auto started = started_.find(&directory);
  if (started == started_.end()) {
    // Not started: the walk lists it itself rather than wait.
    dropExpected(directory);
    guard.unlock();
    return vorn_platform::listDirectory(directory, entries);
  }
  listed_.wait(guard, [&] { return started->second.done; });
  Listing listing = std::move(started->second);
  started_.erase(started);
  guard.unlock();
  wake_.notify_one();  // room for one more ahead
  entries = std::move(listing.entries);
  errno = listing.error;
  return listing.outcome;
}

void ListingPrefetch::forget(const Directory& directory) {
  if (threads_.empty()) return;  // nothing was expected
  {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto started = started_.find(&directory);
    if (started == started_.end()) return dropExpected(directory);
    if (!started->second.done) {
      started->second.forgotten = true;
      return;
    }
    started_.erase(started);
  }
  wake_.notify_one();  // room for one more ahead
}

void ListingPrefetch::dropExpected(const Directory& directory) {
  // The walk's next are at the front.
  for (auto at = next_.begin(); at != next_.end(); ++at)
    if (*at == &directory) {
      next_.erase(at);
      return;
    }
}

void ListingPrefetch::work() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    wake_.wait(guard, [&] { return ending_ || (!next_.empty() && started_.size() < kListingsAhead); });
    if (ending_) return;
    const Directory* directory = next_.front();
    next_.pop_front();
    started_.emplace(directory, Listing());
    guard.unlock();
    Listing listing;
    listing.outcome = vorn_platform::listDirectory(*directory, listing.entries);
    listing.error = errno;
    listing.done = true;
    guard.lock();
    const auto started = started_.find(directory);
    if (started->second.forgotten) {
      started_.erase(started);  // room for this thread's next one
      continue;
    }
    started->second = std::move(listing);
    listed_.notify_all();
  }
}

}  // namespace dzip_writer
