#include "entry_data/deflate_blocks.h"

#include <memory>
#include <new>

namespace dzip_writer {

namespace {

constexpr unsigned kMaxCodeBits = 15;
// Codes up to this long are found with one look-up; longer ones through a
// second table. Small first tables stay in the processor's nearest cache.
constexpr unsigned kRootBits = 10;

// A decoding table entry: the bits one symbol takes (its code and its extra
// bits, at most 15 + 13) and what it is; for a longer code's first bits, the
// second table's size and place; for a code length's code, the symbol.
using TableEntry = std::uint32_t;
constexpr unsigned kBitsMask = 31;
constexpr unsigned kKindShift = 5;
constexpr unsigned kKindMask = 7;
constexpr unsigned kSubtableBitsShift = 8;
constexpr unsigned kValueShift = 12;
enum Kind : unsigned { kLiteral = 0, kLength = 1, kEndOfBlock = 2, kInvalid = 3, kSubtable = 4 };
constexpr TableEntry entry(unsigned bits, Kind kind) { return bits | kind << kKindShift; }
constexpr TableEntry kInvalidEntry = entry(0, kInvalid);
constexpr unsigned kindOf(TableEntry e) { return e >> kKindShift & kKindMask; }

// The extra bits of the length symbols 257..285 and of the distances 0..29.
constexpr unsigned char kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr unsigned char kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                              6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

enum class Alphabet { kCodeLengths, kLiteralsAndLengths, kDistances };

// A prefix code's tables: the first indexed by the stream's next `rootBits`
// bits, each second one by the bits after those.
struct Table {
  unsigned rootBits = 0;
  TableEntry* entries = nullptr;  // room for (1 << kRootBits) + (1 << kMaxCodeBits)
};

// What the stream's next bits, `bits`, begin with: the entry of one symbol.
inline TableEntry lookUp(const Table& table, std::uint64_t bits) {
  TableEntry e = table.entries[bits & ((std::uint64_t{1} << table.rootBits) - 1)];
  if (kindOf(e) == kSubtable) {
    const unsigned subBits = e >> kSubtableBitsShift & 15;
    e = table.entries[(e >> kValueShift) + ((bits >> table.rootBits) & ((1u << subBits) - 1))];
  }
  return e;
}

TableEntry entryFor(Alphabet alphabet, unsigned symbol, unsigned length) {
  switch (alphabet) {
    case Alphabet::kCodeLengths:
      return entry(length, kLiteral) | symbol << kValueShift;
    case Alphabet::kLiteralsAndLengths:
      if (symbol < 256) return entry(length, kLiteral);
      if (symbol == 256) return entry(length, kEndOfBlock);
      if (symbol <= 285) return entry(length + kLengthExtra[symbol - 257], kLength);
      return kInvalidEntry;
    case Alphabet::kDistances:
      return symbol < 30 ? entry(length + kDistanceExtra[symbol], kLiteral) : kInvalidEntry;
  }
  return kInvalidEntry;
}

std::uint32_t reversed(std::uint32_t value, unsigned length) {
  std::uint32_t out = 0;  // codes go into the stream from their top bit
  for (unsigned i = 0; i < length; ++i) out |= ((value >> i) & 1u) << (length - 1 - i);
  return out;
}

void fill(TableEntry* entries, std::size_t size, std::uint32_t first, unsigned step, TableEntry e) {
  for (std::size_t i = first; i < size; i += std::size_t{1} << step) entries[i] = e;
}

// Literals need skipping only: where the first table's bits hold a literal
// and, after it, more literals, its entry skips them all at once. Entries are
// joined in the order of their index, and entry i >> b, which holds the
// bits after a literal of b bits at i, comes before i (or is i itself at 0,
// not joined yet), so each is joined with a literal or literals whose codes
// all lie in the bits the look-up had.
void joinLiterals(Table& table) {
  const unsigned root = table.rootBits;
  const std::size_t rootSize = std::size_t{1} << root;
  for (std::size_t i = 0; i < rootSize; ++i) {
    const TableEntry e = table.entries[i];
    if (kindOf(e) != kLiteral) continue;
    const unsigned bits = e & kBitsMask;
    const TableEntry after = table.entries[i >> bits];
    if (kindOf(after) == kLiteral && bits + (after & kBitsMask) <= root)
      table.entries[i] = entry(bits + (after & kBitsMask), kLiteral);
  }
}

// Builds the canonical code of `lengths` (RFC 1951, 3.2.2). False when it is
// over-subscribed; an incomplete code leaves its unused entries invalid.
bool build(const unsigned char* lengths, unsigned count, Alphabet alphabet, Table& table) {
  unsigned perLength[kMaxCodeBits + 1] = {};
  for (unsigned symbol = 0; symbol < count; ++symbol) ++perLength[lengths[symbol]];
  perLength[0] = 0;
  unsigned longest = 0;
  std::uint32_t left = 1;  // codes still free at the current length
  for (unsigned length = 1; length <= kMaxCodeBits; ++length) {
    left <<= 1;
    if (perLength[length] > left) return false;
    left -= perLength[length];
    if (perLength[length] != 0) longest = length;
  }
  const bool incomplete = left != 0 || longest == 0;
  const unsigned root = longest < kRootBits ? longest : kRootBits;
  table.rootBits = root;
  const std::size_t rootSize = std::size_t{1} << root;
  if (incomplete) fill(table.entries, rootSize, 0, 0, kInvalidEntry);
  std::uint32_t first[kMaxCodeBits + 1] = {};
  std::uint32_t code = 0;
  for (unsigned length = 1; length <= kMaxCodeBits; ++length) {
    code = (code + perLength[length - 1]) << 1;
    first[length] = code;
  }
  // The second tables: one for each first `root` bits that longer codes
  // begin with, as big as the longest of them needs.
  std::uint32_t next[kMaxCodeBits + 1];
  if (longest > root) {
    unsigned char longestAfter[1u << kRootBits] = {};
    for (unsigned i = 0; i <= kMaxCodeBits; ++i) next[i] = first[i];
    for (unsigned symbol = 0; symbol < count; ++symbol) {
      const unsigned length = lengths[symbol];
      if (length <= root) continue;
      const std::uint32_t prefix = reversed(next[length]++ >> (length - root), root);
      if (length - root > longestAfter[prefix])
        longestAfter[prefix] = static_cast<unsigned char>(length - root);
    }
    std::uint32_t at = static_cast<std::uint32_t>(rootSize);
    for (std::uint32_t prefix = 0; prefix < rootSize; ++prefix) {
      if (longestAfter[prefix] == 0) continue;
      table.entries[prefix] =
          entry(0, kSubtable) | unsigned{longestAfter[prefix]} << kSubtableBitsShift | at << kValueShift;
      if (incomplete) fill(table.entries + at, std::size_t{1} << longestAfter[prefix], 0, 0, kInvalidEntry);
      at += 1u << longestAfter[prefix];
    }
  }
  for (unsigned i = 0; i <= kMaxCodeBits; ++i) next[i] = first[i];
  for (unsigned symbol = 0; symbol < count; ++symbol) {
    const unsigned length = lengths[symbol];
    if (length == 0) continue;
    const std::uint32_t value = next[length]++;
    const TableEntry e = entryFor(alphabet, symbol, length);
    if (length <= root) {
      fill(table.entries, rootSize, reversed(value, length), length, e);
      continue;
    }
    const unsigned after = length - root;
    const TableEntry pointer = table.entries[reversed(value >> after, root)];
    const unsigned subBits = pointer >> kSubtableBitsShift & 15;
    fill(table.entries + (pointer >> kValueShift), std::size_t{1} << subBits,
         reversed(value & ((1u << after) - 1), after), after, e);
  }
  if (alphabet == Alphabet::kLiteralsAndLengths) joinLiterals(table);
  return true;
}

// A walk ahead begins only where this many bytes follow: one that runs into
// the end gains nothing.
constexpr std::size_t kAheadMargin = 64;

// Reads the stream's bits from the least significant of each byte. Past the
// end it reads zeros, and counts them, so a stream that ends too soon is
// known by where it stands at the end.
class BitReader {
 public:
  BitReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  // Makes at least 56 bits available. False once the stream was read well
  // past its end (a stream cut short could otherwise decode zeros forever).
  bool refill() {
    if (next_ + 8 <= size_) {
      // Loads eight bytes and keeps the whole ones that fit; the bits of the
      // next byte above them are loaded again, as they are, next time.
      const unsigned char* p = data_ + next_;
      const std::uint64_t word = std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 |
                                 std::uint64_t{p[3]} << 24 | std::uint64_t{p[4]} << 32 |
                                 std::uint64_t{p[5]} << 40 | std::uint64_t{p[6]} << 48 |
                                 std::uint64_t{p[7]} << 56;
      buffer_ |= word << count_;
      next_ += (63 - count_) / 8;
      count_ |= 56;
      return true;
    }
    return refillNearTheEnd();
  }
  std::uint64_t peek() const { return buffer_; }
  void skip(unsigned bits) {
    buffer_ >>= bits;
    count_ -= bits;
  }
  // REQUIRES: `bits` <= 32 and available.
  std::uint32_t take(unsigned bits) {
    const auto value = static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << bits) - 1));
    skip(bits);
    return value;
  }
  std::uint64_t position() const { return next_ * std::uint64_t{8} - count_; }
  // Moves to byte `byte`; false past the end.
  bool seekByte(std::uint64_t byte) {
    if (byte > size_) return false;
    next_ = static_cast<std::size_t>(byte);
    buffer_ = 0;
    count_ = 0;
    return true;
  }
  // Moves `bytes` further on, to a byte boundary, where a walk ahead of
  // this one begins; false when fewer than kAheadMargin bytes would follow.
  bool leap(std::size_t bytes) {
    if (next_ + bytes + kAheadMargin > size_) return false;
    next_ += bytes;
    buffer_ = 0;
    count_ = 0;
    return true;
  }
  bool within() const { return position() <= size_ * std::uint64_t{8}; }

 private:
  bool refillNearTheEnd() {
    if (next_ > size_ + 16) return false;
    while (count_ <= 56) {
      if (next_ < size_) buffer_ |= std::uint64_t{data_[next_]} << count_;
      ++next_;
      count_ += 8;
    }
    return true;
  }

  const unsigned char* data_;
  std::size_t size_;
  std::size_t next_ = 0;  // the next byte to load; past size_ once zeros were
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

struct Tables {
  Tables() = default;
  Tables(const Tables&) = delete;  // the tables point into it
  Tables& operator=(const Tables&) = delete;
  static constexpr std::size_t kRoom = (1u << kRootBits) + (1u << kMaxCodeBits);
  TableEntry codeLengthEntries[1u << 7];  // code lengths' codes are at most 7 bits long
  TableEntry literalEntries[kRoom];
  TableEntry distanceEntries[kRoom];
  TableEntry fixedLiteralEntries[1u << 9];
  TableEntry fixedDistanceEntries[1u << 5];
  Table codeLengths{0, codeLengthEntries};
  Table literals{0, literalEntries};
  Table distances{0, distanceEntries};
  Table fixedLiterals{0, fixedLiteralEntries};
  Table fixedDistances{0, fixedDistanceEntries};
};

bool buildFixed(Tables& tables) {
  unsigned char lengths[288 + 32];
  for (unsigned i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  for (unsigned i = 0; i < 32; ++i) lengths[288 + i] = 5;
  return build(lengths, 288, Alphabet::kLiteralsAndLengths, tables.fixedLiterals) &&
         build(lengths + 288, 32, Alphabet::kDistances, tables.fixedDistances);
}

bool stored(BitReader& in) {
  in.skip(static_cast<unsigned>((8 - in.position() % 8) % 8));
  const std::uint32_t length = in.take(16);
  const std::uint32_t inverse = in.take(16);
  if ((length ^ inverse) != 0xFFFF) return false;
  return in.within() && in.seekByte(in.position() / 8 + length);
}

// Reads a dynamic block's header (RFC 1951, 3.2.7) into the tables.
bool dynamicCodes(BitReader& in, Tables& tables) {
  static constexpr unsigned char kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
  const unsigned literals = in.take(5) + 257;
  const unsigned distances = in.take(5) + 1;
  const unsigned codeLengths = in.take(4) + 4;
  if (literals > 286 || distances > 30) return false;
  unsigned char lengths[286 + 30] = {};
  for (unsigned i = 0; i < codeLengths; ++i) {
    if (!in.refill()) return false;
    lengths[kOrder[i]] = static_cast<unsigned char>(in.take(3));
  }
  if (!build(lengths, 19, Alphabet::kCodeLengths, tables.codeLengths)) return false;
  const unsigned total = literals + distances;
  for (unsigned i = 0; i < 19; ++i) lengths[i] = 0;
  const Table& code = tables.codeLengths;
  for (unsigned n = 0; n < total;) {
    if (!in.refill()) return false;
    const TableEntry e = lookUp(code, in.peek());
    if (kindOf(e) == kInvalid) return false;  // no code: not in an incomplete code
    in.skip(e & kBitsMask);
    const unsigned symbol = e >> kValueShift;
    if (symbol < 16) {
      lengths[n++] = static_cast<unsigned char>(symbol);
      continue;
    }
    unsigned repeat = 0;
    unsigned char value = 0;
    if (symbol == 16) {
      if (n == 0) return false;
      value = lengths[n - 1];
      repeat = 3 + in.take(2);
    } else if (symbol == 17) {
      repeat = 3 + in.take(3);
    } else {
      repeat = 11 + in.take(7);
    }
    if (n + repeat > total) return false;
    while (repeat-- > 0) lengths[n++] = value;
  }
  if (lengths[256] == 0) return false;  // a block that cannot end
  return build(lengths, literals, Alphabet::kLiteralsAndLengths, tables.literals) &&
         build(lengths + literals, distances, Alphabet::kDistances, tables.distances);
}

enum Step : unsigned { kGoOn, kEnd, kBroken };

inline TableEntry inSubtable(const Table& table, TableEntry e, std::uint64_t bits) {
  const unsigned subBits = e >> kSubtableBitsShift & 15;
  return table.entries[(e >> kValueShift) + ((bits >> table.rootBits) & ((1u << subBits) - 1))];
}

// The tables of one block's codes, as the walk reads them.
struct Codes {
  explicit Codes(const Table& literalTable, const Table& distanceTable)
      : literals(literalTable),
        distances(distanceTable),
        literalMask((std::uint64_t{1} << literals.rootBits) - 1),
        distanceMask((std::uint64_t{1} << distances.rootBits) - 1) {}
  const Table literals, distances;
  const std::uint64_t literalMask, distanceMask;
};

// Skips one symbol: a literal (or a few, joined), a length and its
// distance, or the end of the block. No branch asks whether it is a
// literal or a length, which the processor could not foresee: the
// distance's entry is looked up after every symbol and its bits skipped
// only after a length. Where it goes depends on where `in` stands alone
// (and the codes), never on how it came there.
[[gnu::always_inline]] inline Step step(BitReader& in, const Codes& codes) {
  // 56 bits hold a length's code and extra bits (20) and its distance's (28).
  if (!in.refill()) return kBroken;
  const std::uint64_t bits = in.peek();
  TableEntry e = codes.literals.entries[bits & codes.literalMask];
  if (kindOf(e) >= kEndOfBlock) {
    if (kindOf(e) == kSubtable) e = inSubtable(codes.literals, e, bits);
    if (kindOf(e) == kEndOfBlock) {
      in.skip(e & kBitsMask);
      return kEnd;
    }
    if (kindOf(e) == kInvalid) return kBroken;
  }
  const unsigned symbolBits = e & kBitsMask;
  const std::uint64_t after = bits >> symbolBits;
  TableEntry d = codes.distances.entries[after & codes.distanceMask];
  const unsigned isLength = kindOf(e) == kLength;
  if ((isLength & (kindOf(d) != kLiteral)) != 0) {
    if (kindOf(d) == kSubtable) d = inSubtable(codes.distances, d, after);
    if (kindOf(d) != kLiteral) return kBroken;
  }
  in.skip(symbolBits + ((d & kBitsMask) & (0u - isLength)));
  return kGoOn;
}

// How far ahead the second walk begins, and how many of its first places
// are kept for the first to meet.
constexpr std::size_t kLeadBytes = 1024;
constexpr unsigned kMeetingPlaces = 32;

// Skips a block's codes up to and past its end-of-block code.
//
// Each symbol's bits follow from the one before, so one walk is a chain of
// look-ups the processor takes one after another. A second walk, begun
// kLeadBytes ahead at a byte boundary, where no symbol need begin, makes a
// second chain to take beside it: its first symbols are garbage, but a
// prefix code falls into step with the stream's own symbols within a few,
// and from any place both walks stand at, both go on alike. So once the
// first walk reaches a place the second stood at, it takes over the
// second's, and a new walk begins ahead. What the second walked before the
// two met, or after the block's end, is thrown away; where they never meet,
// the first walks on alone. The outcome is that of one walk.
bool skipCodes(BitReader& stream, const Table& literalTable, const Table& distanceTable) {
  // Copies the compiler can keep in registers: stores to the readers'
  // members could otherwise be taken for stores to the tables'.
  BitReader in = stream;
  const Codes codes(literalTable, distanceTable);
  std::uint64_t places[kMeetingPlaces];
  for (;;) {
    BitReader ahead = in;
    if (!ahead.leap(kLeadBytes)) {
      for (;;) {
        const Step s = step(in, codes);
        if (s == kGoOn) continue;
        stream = in;
        return s == kEnd;
      }
    }
    const std::uint64_t start = ahead.position();
    unsigned kept = 0;
    Step aheadStep = kGoOn;
    // Both walks, up to where the second began (or until it stops).
    for (;;) {
      const Step s = step(in, codes);
      if (s != kGoOn) {
        stream = in;
        return s == kEnd;
      }
      if (in.position() >= start) break;
      aheadStep = step(ahead, codes);
      if (aheadStep != kGoOn) break;
      if (kept < kMeetingPlaces) places[kept++] = ahead.position();
    }
    // The first alone, up to there and on past the second's first places
    // until it stands at one of them.
    bool met = false;
    unsigned at = 0;
    for (;;) {
      const std::uint64_t here = in.position();
      if (here == start) {
        met = true;
        break;
      }
      if (here > start) {
        while (at < kept && places[at] < here) ++at;
        if (at == kept) break;
        if (places[at] == here) {
          met = true;
          break;
        }
      }
      const Step s = step(in, codes);
      if (s != kGoOn) {
        stream = in;
        return s == kEnd;
      }
    }
    if (!met) continue;
    if (aheadStep == kGoOn) {
      in = ahead;
      continue;
    }
    stream = ahead;
    return aheadStep == kEnd;
  }
}

}  // namespace

bool findFinalBlock(const unsigned char* data, std::size_t size, FinalBlock& found) {
  std::unique_ptr<Tables> tables(new (std::nothrow) Tables);
  if (!tables || !buildFixed(*tables)) return false;
  BitReader in(data, size);
  for (;;) {
    if (!in.refill()) return false;
    const std::uint64_t header = in.position();
    const bool final = in.take(1) != 0;
    const unsigned type = in.take(2);
    bool ok = false;
    if (type == 0) {
      ok = stored(in);
    } else if (type == 1) {
      ok = skipCodes(in, tables->fixedLiterals, tables->fixedDistances);
    } else if (type == 2) {
      ok = dynamicCodes(in, *tables) && skipCodes(in, tables->literals, tables->distances);
    }
    if (!ok || !in.within()) return false;
    if (final) {
      found.headerBit = header;
      found.endBit = in.position();
      return (found.endBit + 7) / 8 == size;
    }
  }
}

}  // namespace dzip_writer
