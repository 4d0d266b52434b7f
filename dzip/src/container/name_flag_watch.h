// NameFlagWatch: keeps the UTF-8 flag off every name that is not valid
// UTF-8. libzip 1.7.3 takes any name of the shape of UTF-8 for UTF-8,
// overlong forms ("C0 AF") and surrogates ("ED A0 80") included, and has no
// way to store one as its bytes alone: ZIP_FL_ENC_CP437 refuses it ("Invalid
// argument"), ZIP_FL_ENC_GUESS and ZIP_FL_ENC_UTF_8 flag it (general purpose
// bit 11), which readers then decode as UTF-8 it is not. So the archive's
// own source watches libzip's writes: libzip writes every entry header,
// local or central, as one write of its fixed part followed by one of the
// name. Where such a fixed part flags its name UTF-8 and the name that comes
// right after it is not valid UTF-8, the flag is cleared in the bytes
// already written. A name libzip takes for UTF-8 holds no control byte but
// tab, LF and CR, and every fixed part holds some: no header that follows
// an entry's data is taken for a name, nor is any data but a chunk that
// follows one of exactly a header's length.
#ifndef DZIP_SRC_CONTAINER_NAME_FLAG_WATCH_H_
#define DZIP_SRC_CONTAINER_NAME_FLAG_WATCH_H_

#include <cstddef>
#include <cstdint>

namespace dzip_writer {

class NameFlagWatch {
 public:
  // Where the flags of the header written just before lie, and what they
  // are to be, when the write of `length` bytes at `data` about to go to
  // `position` is that header's name and is not valid UTF-8. The offset of
  // the flag field in the archive, or -1 for nothing to correct.
  std::int64_t flagsToCorrect(const void* data, std::size_t length, std::uint64_t position,
                              unsigned char corrected[2]);

 private:
  std::uint64_t headerAt_ = 0;
  std::size_t headerLength_ = 0;  // 0: the last write was no header flagging its name
  std::size_t nameLength_ = 0;
  std::size_t flagsOffset_ = 0;
  unsigned char flags_[2] = {0, 0};
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_CONTAINER_NAME_FLAG_WATCH_H_
