// What the writer's libzip function sources share: the error they report,
// the commands a plain read source answers alike, and their creation.
#ifndef DZIP_SRC_LIBZIP_SOURCE_STATE_H_
#define DZIP_SRC_LIBZIP_SOURCE_STATE_H_

#include <zip.h>

#include <new>

namespace dzip_writer {

// Base of a source's state; the state is deleted by its own type on
// ZIP_SOURCE_FREE. (The pipeline's sources, one per entry, keep theirs in
// a pool instead: entry_data/deflated_source.cc.)
struct LibzipSourceState {
  LibzipSourceState() { zip_error_init(&error); }
  LibzipSourceState(const LibzipSourceState&) = delete;
  LibzipSourceState& operator=(const LibzipSourceState&) = delete;
  ~LibzipSourceState() { zip_error_fini(&error); }

  zip_error_t error;
};

// The error a source reports: its state's own, unless the source keeps it
// elsewhere (the pipeline's sources share one).
template <typename State>
zip_error_t* ownError(State& state) {
  return &state.error;
}

// Answers ZIP_SOURCE_ERROR and ZIP_SOURCE_SUPPORTS for a read source that
// handles OPEN, READ, CLOSE, STAT and FREE itself, and refuses the rest;
// `error` is the source's.
inline zip_int64_t answerReadSourceCommand(zip_error_t* error, void* data, zip_uint64_t length,
                                           zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(error, data, length);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}
inline zip_int64_t answerReadSourceCommand(LibzipSourceState& state, void* data, zip_uint64_t length,
                                           zip_source_cmd_t command) {
  return answerReadSourceCommand(&state.error, data, length, command);
}

// The callback libzip is given for a source whose state is `State`: it
// passes each command to `Answer`, and lets no exception cross libzip's C
// frames: running out of memory there is reported as ZIP_ER_MEMORY, in the
// error `ErrorOf` gives.
template <typename State, zip_int64_t (*Answer)(State&, void*, zip_uint64_t, zip_source_cmd_t),
          zip_error_t* (*ErrorOf)(State&) = ownError<State>>
zip_int64_t guardedCallback(void* userdata, void* data, zip_uint64_t length,
                            zip_source_cmd_t command) noexcept {
  State& state = *static_cast<State*>(userdata);
  try {
    return Answer(state, data, length, command);
  } catch (const std::bad_alloc&) {
    zip_error_set(ErrorOf(state), ZIP_ER_MEMORY, 0);
  } catch (...) {
    zip_error_set(ErrorOf(state), ZIP_ER_INTERNAL, 0);
  }
  return -1;
}

// A source of `archive` over `state` (from new); the state is deleted here
// when the source cannot be made.
template <typename State>
zip_source_t* newStateSource(zip_t* archive, zip_source_callback callback, State* state) {
  if (state == nullptr) return nullptr;
  zip_source_t* source = zip_source_function(archive, callback, state);
  if (source == nullptr) delete state;
  return source;
}

}  // namespace dzip_writer

#endif  // DZIP_SRC_LIBZIP_SOURCE_STATE_H_
