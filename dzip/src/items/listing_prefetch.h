// Listing a tree's directories ahead of the walk, on threads of their own:
// the walk stays one thread's, in its order, while the listings (one stat
// per child) of the directories it will reach next are made meanwhile.
#ifndef DZIP_SRC_ITEMS_LISTING_PREFETCH_H_
#define DZIP_SRC_ITEMS_LISTING_PREFETCH_H_

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/directory_listing.h"
#include "platform/tree_directories.h"

namespace dzip_writer {

// One walk's listings. The directories passed in must outlive it (their
// TreeDirectories does). Thread rule: one thread, the walk's, calls
// expect(), take() and forget(); the listings run on up to `threads` threads of the
// prefetch's own, which the destructor stops and joins.
class ListingPrefetch {
 public:
  // Its threads start at the first expect(). With `threads` 0, or when no
  // thread can be started, every listing is made by take() itself.
  explicit ListingPrefetch(unsigned threads) : threadCount_(threads) {}
  ~ListingPrefetch();
  ListingPrefetch(const ListingPrefetch&) = delete;  // owns threads
  ListingPrefetch& operator=(const ListingPrefetch&) = delete;

  // The walk will take `directories` next, in this order, before any
  // directory it expected earlier and has not taken yet (as a depth-first
  // walk does): their listings may start now.
  void expect(const std::vector<const vorn_platform::TreeDirectories::Directory*>& directories);

  // The listing of `directory` in `entries`, as listDirectory() gives it,
  // errno set as it left it: the one made ahead (waited for when under
  // way), else made now.
  vorn_platform::DirectoryListing take(const vorn_platform::TreeDirectories::Directory& directory,
                                       std::vector<vorn_platform::DirectoryEntry>& entries);

  // The walk will not take `directory`, which it expected (the tree filter
  // left it out): its listing is not started, or dropped once made.
  void forget(const vorn_platform::TreeDirectories::Directory& directory);

 private:
  struct Listing {
    bool done = false;
    bool forgotten = false;  // dropped when done
    vorn_platform::DirectoryListing outcome = vorn_platform::DirectoryListing::kFailed;
    int error = 0;
    std::vector<vorn_platform::DirectoryEntry> entries;
  };
  using Directory = vorn_platform::TreeDirectories::Directory;

  void work();
  // Takes `directory` out of next_, if it is there. REQUIRES: lock_ held.
  void dropExpected(const Directory& directory);

  std::mutex lock_;
  std::condition_variable wake_;                 // a listing to start, or the end
  std::condition_variable listed_;               // a listing done
  std::deque<const Directory*> next_;            // expected, not started: the walk's next first
  std::map<const Directory*, Listing> started_;  // under way or done, not taken
  bool ending_ = false;
  unsigned threadCount_;
  bool threadsStarted_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ITEMS_LISTING_PREFETCH_H_
